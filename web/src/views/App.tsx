import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Platform } from '../bridge/platform';
import type { SettingsStore } from '../state/settings';
import type { FloatingMirrorState } from '../state/stores/floating';
import { installShortcuts } from '../state/stores/input';
import type { VaultSetup as VaultSetupModel } from '../state/vaultSetup';
import { MainStoresContext, type MainStores } from './appContext';
import { MainFrame } from './MainFrame';
import { FLOATING_VIEW } from './routes';
import { Splash } from './Splash';
import { Toasts } from './Toasts';
import { VaultSetup } from './VaultSetup';

/** How long the setup screen stays, showing the prepared folder, before the frame replaces it. */
export const SETUP_FADE_MS = 1500;

// The host keeps the main window hidden until the page has rendered its first view, so
// the user never sees an empty frame; it shows the window itself after a few seconds.
// Called from an effect, i.e. after React committed the view: a hidden web view runs no
// animation frames, so waiting for one would always end in the host's fallback.
let mainShown = false;

function showMainWindowOnce(platform: Platform): void {
  if (mainShown) return;
  mainShown = true;
  platform.floating.showMain().catch(() => undefined);
}

const hasVault = (path: string | null) => path !== null && path !== '';

/**
 * Holds the setup screen, showing the prepared folder, for a moment after a vault
 * was first set. The hold lives in a store that the frame reads in the same render
 * as the settings, so the frame never flashes in between.
 */
function useFirstStartHold(settings: SettingsStore): boolean {
  const [gate] = useState(() => createStore(() => ({ holding: false })));
  useEffect(
    () =>
      settings.store.subscribe((state, previous) => {
        const setNow = hasVault(state.settings.vaultPath) && !hasVault(previous.settings.vaultPath);
        // Only a vault chosen on the setup screen; a load that brings one skips the screen.
        if (setNow && previous.loaded && state.loaded) gate.setState({ holding: true });
      }),
    [gate, settings],
  );
  const holding = useStore(gate, (state) => state.holding);
  useEffect(() => {
    if (!holding) return;
    const timer = setTimeout(() => gate.setState({ holding: false }), SETUP_FADE_MS);
    return () => clearTimeout(timer);
  }, [gate, holding]);
  return holding;
}

export interface MainAppProps {
  readonly stores: MainStores;
  readonly vaultSetup: VaultSetupModel;
  /** Show the splash over the first paint. */
  readonly splash: boolean;
  readonly onSplashShown: () => void;
}

export function MainApp({ stores, vaultSetup, splash, onSplashShown }: MainAppProps) {
  const { settings, navigation, toasts, undo, platform, shell } = stores;
  const loaded = useStore(settings.store, (state) => state.loaded);
  const vaultPath = useStore(settings.store, (state) => state.settings.vaultPath);
  const holding = useFirstStartHold(settings);

  useEffect(() => showMainWindowOnce(platform), [platform]);

  useEffect(() => {
    const { back, forward } = navigation.store.getState();
    return installShortcuts(window, { back, forward }, () => void undo.undoLast());
  }, [navigation, undo]);

  const screen = !loaded ? 'loading' : !hasVault(vaultPath) || holding ? 'setup' : 'frame';
  return (
    <MainStoresContext.Provider value={stores}>
      {screen === 'loading' && <div className="app-loading" aria-busy="true" />}
      {screen === 'setup' && <VaultSetup setup={vaultSetup} leaving={holding} />}
      {screen === 'frame' && <MainFrame navigation={navigation} dev={shell.dev} />}
      <Toasts store={toasts} />
      {splash && <Splash onShown={onSplashShown} />}
    </MainStoresContext.Provider>
  );
}

/** The captions window: only the captions view, fed by the main window. */
export function FloatingApp({ mirror }: { mirror: StoreApi<FloatingMirrorState> }) {
  const View = FLOATING_VIEW;
  return (
    <div className="floating" data-testid="floating-page">
      {View !== null && <View mirror={mirror} />}
    </div>
  );
}
