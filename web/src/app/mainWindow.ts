import type { StoreApi } from 'zustand/vanilla';
import { createChain } from '../bridge/chain';
import type { Shell } from '../bridge/shell';
import type { SettingsState } from '../state/settings';
import { opaqueHexColor } from './appearance';

// The host keeps the main window hidden until the page has drawn its first view, so
// the user never sees an empty frame; it shows the window itself after a few seconds.
// The window's own background is painted in the page's colour first, and again on
// every theme change, so no white shows while the web view draws.

export interface MainWindow {
  /** Shows the main window, once: later calls do nothing. */
  readonly reveal: () => void;
  readonly stop: () => void;
}

export interface MainWindowOptions {
  readonly shell: Pick<Shell, 'setBackground' | 'platform'>;
  readonly settings: StoreApi<SettingsState>;
  /** The page's background colour as the style sheets resolve it now (computed CSS). */
  readonly background: () => string;
}

export function startMainWindow({ shell, settings, background }: MainWindowOptions): MainWindow {
  // Paints reach the host in order, so the colour of the last theme is the one that stays.
  const inOrder = createChain();
  let shown = false;

  const paint = () =>
    inOrder(async () => {
      const color = opaqueHexColor(background());
      if (color !== null) await shell.setBackground('main', color);
    });

  const stop = settings.subscribe((state, previous) => {
    if (state.settings.theme !== previous.settings.theme) void paint();
  });

  return {
    reveal: () => {
      if (shown) return;
      shown = true;
      void paint().then(() => shell.platform.floating.showMain().catch(() => undefined));
    },
    stop,
  };
}
