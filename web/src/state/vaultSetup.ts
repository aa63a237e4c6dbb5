import { createStore, type StoreApi } from 'zustand/vanilla';
import { failureHasCode } from '../bridge/errors';
import type { Invoke } from '../bridge/invoke';
import type { SettingsStore } from './settings';
import { t, type TextKey } from './texts';
import { VaultError } from './vaultError';

/** The text shown for a failed vault command; codes we don't know get a generic one. */
export function vaultErrorKey(failure: unknown): TextKey {
  return `vault.error.${VaultError.from(failure).code}`;
}

export interface VaultSetupState {
  readonly path: string;
  /** The host's suggestion, once known. */
  readonly defaultPath: string | null;
  readonly busy: boolean;
  readonly errorKey: TextKey | null;
  /** The canonical path the host prepared; set once the folder is usable. */
  readonly preparedPath: string | null;
  /** False for the rest of the run once the shell said it has no folder picker. */
  readonly canPick: boolean;
}

export interface VaultSetup {
  readonly store: StoreApi<VaultSetupState>;
  /** Where the prepared folder is kept (`vaultPath`); null in a page without settings. */
  readonly settings: SettingsStore | null;
  loadDefault(): Promise<void>;
  setPath(path: string): void;
  useDefault(): Promise<void>;
  pick(): Promise<void>;
  create(): Promise<void>;
}

export function createVaultSetup(invoke: Invoke, settings: SettingsStore | null = null): VaultSetup {
  const store = createStore<VaultSetupState>(() => ({
    path: '',
    defaultPath: null,
    busy: false,
    errorKey: null,
    preparedPath: null,
    canPick: true,
  }));
  const set = (patch: Partial<VaultSetupState>) => store.setState(patch);

  const fetchDefault = async (): Promise<string | null> => {
    try {
      const defaultPath = await invoke<string>('vault_default_path');
      set({ defaultPath });
      return defaultPath;
    } catch (failure) {
      set({ errorKey: vaultErrorKey(failure) });
      return null;
    }
  };

  const prepare = async (path: string) => {
    set({ busy: true, errorKey: null });
    try {
      const preparedPath = await invoke<string>('vault_prepare', { path });
      set({ preparedPath, path: preparedPath });
      // The host's answer, not the typed text: it is the canonical folder to use from now on.
      settings?.update({ vaultPath: preparedPath });
    } catch (failure) {
      set({ errorKey: vaultErrorKey(failure) });
    } finally {
      set({ busy: false });
    }
  };

  return {
    store,
    settings,

    async loadDefault() {
      const defaultPath = await fetchDefault();
      // The user may have started typing while the host answered.
      if (defaultPath !== null && store.getState().path === '') set({ path: defaultPath });
    },

    setPath(path) {
      set({ path, errorKey: null });
    },

    async useDefault() {
      const defaultPath = store.getState().defaultPath ?? (await fetchDefault());
      if (defaultPath !== null) set({ path: defaultPath, errorKey: null });
    },

    async pick() {
      const { busy, path, defaultPath } = store.getState();
      if (busy) return;
      set({ busy: true, errorKey: null });
      let chosen: string | null;
      try {
        chosen = await invoke<string | null>('shell_pick_folder', {
          title: t('vault.setup.title'),
          start: path.trim() || defaultPath,
        });
      } catch (failure) {
        set(failureHasCode(failure, 'shell.unavailable') ? { canPick: false } : { errorKey: vaultErrorKey(failure) });
        return;
      } finally {
        set({ busy: false });
      }
      if (chosen === null) return;
      set({ path: chosen });
      await prepare(chosen);
    },

    async create() {
      const { busy, path } = store.getState();
      // Surrounding blanks come from pasting far more often than from real folder names.
      const wanted = path.trim();
      if (busy || wanted === '') return;
      await prepare(wanted);
    },
  };
}
