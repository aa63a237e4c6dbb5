import { createStore, type StoreApi } from 'zustand/vanilla';
import type { SettingsState } from '../state/settings';

/** How long the setup screen stays, showing the prepared folder, before the frame replaces it. */
export const SETUP_FADE_MS = 1500;

export interface FirstStartHoldState {
  readonly holding: boolean;
}

export interface FirstStartHold {
  readonly store: StoreApi<FirstStartHoldState>;
  stop(): void;
}

/** Whether settings name a vault; the setup screen shows until they do. */
export function hasVault(path: string | null): boolean {
  return path !== null && path !== '';
}

/**
 * Holds the setup screen, showing the prepared folder, for a moment after a vault was
 * first chosen there. The views read the hold in the same render as the settings, so
 * the frame never flashes in between.
 */
export function createFirstStartHold(settings: StoreApi<SettingsState>, holdMs = SETUP_FADE_MS): FirstStartHold {
  const store = createStore<FirstStartHoldState>(() => ({ holding: false }));
  let timer: ReturnType<typeof setTimeout> | null = null;

  const release = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    store.setState({ holding: false });
  };

  const stopSettings = settings.subscribe((state, previous) => {
    const setNow = hasVault(state.settings.vaultPath) && !hasVault(previous.settings.vaultPath);
    // Only a vault chosen on the setup screen; a load that brings one skips the screen.
    if (!setNow || !previous.loaded || !state.loaded) return;
    if (timer !== null) clearTimeout(timer);
    store.setState({ holding: true });
    timer = setTimeout(release, holdMs);
  });

  return {
    store,
    stop() {
      stopSettings();
      release();
    },
  };
}
