import { useEffect } from 'react';
import type { Invoke } from '../bridge/invoke';
import type { VaultSetup as VaultSetupModel } from '../state/vaultSetup';
import { VaultSetup } from './VaultSetup';

export type WindowKind = 'main' | 'floating';

export interface AppProps {
  readonly windowKind: WindowKind;
  readonly invoke: Invoke;
  readonly vaultSetup: VaultSetupModel;
}

// The host keeps the main window hidden until the page has rendered its first view, so
// the user never sees an empty frame; it shows the window itself after a few seconds.
// Called from an effect, i.e. after React committed the view: a hidden web view runs no
// animation frames, so waiting for one would always end in the host's fallback.
let mainShown = false;

function showMainWindowOnce(invoke: Invoke): void {
  if (mainShown) return;
  mainShown = true;
  invoke('main_show').catch(() => undefined);
}

export function App({ windowKind, invoke, vaultSetup }: AppProps) {
  useEffect(() => {
    if (windowKind === 'main') showMainWindowOnce(invoke);
  }, [windowKind, invoke]);

  if (windowKind === 'floating') return <div className="floating" />;
  return <VaultSetup setup={vaultSetup} />;
}
