import type { Shell } from '../bridge/shell';

// The host keeps the main window hidden until the page has drawn its first view, so
// the user never sees an empty frame; it shows the window itself after a few seconds.

/** Gives the call that shows the main window: the first call asks the host, later ones do nothing. */
export function mainWindowReveal(shell: Pick<Shell, 'platform'>): () => void {
  let shown = false;
  return () => {
    if (shown) return;
    shown = true;
    shell.platform.floating.showMain().catch(() => undefined);
  };
}
