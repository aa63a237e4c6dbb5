import { useEffect, type ComponentType } from 'react';
import { useStore } from 'zustand';
import type { StoreApi } from 'zustand/vanilla';
import type { FloatingMirrorState } from '../app/floating';
import type { FloatingGroup } from '../bridge/desktop';
import { hasVault } from '../app/firstStartHold';
import { installShortcuts } from '../app/input';
import type { MainStart } from '../app/startMain';
import { MainStoresContext } from './appContext';
import { MainFrame } from './MainFrame';
import type { ShellRecord } from './shellRecord';
import { FLOATING_VIEW } from './routes';
import { ConfirmQuestionDialog } from './shared/ConfirmDialog';
import { Splash } from './Splash';
import { Toasts } from './Toasts';
import { VaultSetup } from './VaultSetup';

export function MainApp({ main }: { main: MainStart<ShellRecord> }) {
  const { stores, vaultSetup, firstStartHold, splash, onSplashShown, revealWindow } = main;
  const { settings, navigation, toasts, undo, shell } = stores;
  const loaded = useStore(settings.store, (state) => state.loaded);
  const vaultPath = useStore(settings.store, (state) => state.settings.vaultPath);
  const holding = useStore(firstStartHold.store, (state) => state.holding);

  // After React committed the first view: a hidden web view runs no animation
  // frames, so waiting for one would always end in the host's fallback.
  useEffect(() => revealWindow(), [revealWindow]);

  useEffect(() => {
    const { back, forward } = navigation.store.getState();
    return installShortcuts(window, { back, forward }, () => void undo.undoLast());
  }, [navigation, undo]);

  const screen = !loaded ? 'loading' : !hasVault(vaultPath) || holding ? 'setup' : 'frame';
  return (
    <MainStoresContext.Provider value={stores}>
      {screen === 'loading' && <div className="app-loading" aria-busy="true" />}
      {screen === 'setup' && <VaultSetup setup={vaultSetup} leaving={holding} />}
      {screen === 'frame' && <MainFrame navigation={navigation} dev={shell.dev} WindowControls={shell.WindowControls} />}
      <Toasts store={toasts} />
      <ConfirmQuestionDialog store={stores.confirm} />
      {splash && <Splash onShown={onSplashShown} />}
    </MainStoresContext.Provider>
  );
}

/** The captions window: only the captions view, fed by the main window. */
export interface FloatingAppProps {
  readonly mirror: StoreApi<FloatingMirrorState>;
  readonly floating: Pick<FloatingGroup, 'command' | 'startDrag'>;
  readonly WindowControls: ComponentType;
}

export function FloatingApp({ mirror, floating, WindowControls }: FloatingAppProps) {
  const View = FLOATING_VIEW;
  return (
    <div className="floating" data-testid="floating-page">
      <WindowControls />
      {View !== null && <View mirror={mirror} floating={floating} />}
    </div>
  );
}
