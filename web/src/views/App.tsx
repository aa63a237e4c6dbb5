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

// The host keeps the main window hidden until the page has drawn something, so the
// user never sees an empty frame; it shows the window itself after a few seconds.
let mainShown = false;

function showMainWindowOnce(invoke: Invoke): void {
  if (mainShown) return;
  mainShown = true;
  requestAnimationFrame(() => {
    invoke('main_show').catch(() => undefined);
  });
}

export function App({ windowKind, invoke, vaultSetup }: AppProps) {
  useEffect(() => {
    if (windowKind === 'main') showMainWindowOnce(invoke);
  }, [windowKind, invoke]);

  if (windowKind === 'floating') return <div className="floating" />;
  return <VaultSetup setup={vaultSetup} />;
}
