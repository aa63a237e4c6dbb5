import { systemClock } from '../asr/environment';
import type { FloatingGroup, LifecycleGroup } from '../bridge/desktop';
import type { Platform } from '../bridge/platform';
import type { Settings } from '../state/settings';
import type { SessionLink, SessionLinkState } from '../state/stores/session';
import { within } from '../live/session/waits';

// Closing the main window and the host's quit request both end here. Closing
// follows `closeBehavior`; either way a running recording is never dropped
// without asking, and quitting wraps it up before the host is told to end.

export const HIDE_LIMIT_MS = 1_000;
export const WRAP_UP_LIMIT_MS = 10_000;

/** What the user chose when asked about a running recording; null is cancel. */
export type ExitChoice = 'background' | 'stop';

export interface ExitDeps {
  readonly lifecycle: Pick<LifecycleGroup, 'onQuitRequest' | 'onCloseRequest' | 'ackQuit' | 'quit' | 'hideMain'>;
  readonly floating: Pick<FloatingGroup, 'setVisible' | 'showMain'>;
  readonly session: SessionLink;
  readonly closeBehavior: () => Settings['closeBehavior'];
  /** Stops the session and waits for what it still writes. */
  readonly wrapUp: () => Promise<void>;
  /** Asks about the running recording; the background choice only when offered. */
  readonly ask: (offerBackground: boolean) => Promise<ExitChoice | null>;
  /** The page's last way out when the host cannot be asked to quit. */
  readonly closeWindow: () => void;
  readonly log: Platform['log'];
}

/** Connecting, live, paused or reconnecting, or a start being prepared or a stop under way. */
export function isRecordingForExit(link: SessionLinkState): boolean {
  const running = link.state === 'connecting' || link.state === 'live' || link.state === 'paused' || link.state === 'reconnecting';
  return running || link.preparingContinuation || link.stopping;
}

export function startExitCoordinator(deps: ExitDeps): () => void {
  const { lifecycle, session, log } = deps;
  // One question or one quit at a time; requests meanwhile are only acknowledged.
  let busy = false;

  const recording = () => isRecordingForExit(session.getState());
  const hide = () => lifecycle.hideMain().catch(() => false);

  const handle = (flow: () => Promise<void>) => {
    void lifecycle.ackQuit().catch(() => undefined);
    if (busy) return;
    busy = true;
    void flow().finally(() => {
      busy = false;
    });
  };

  // Asks until the answer can be carried out; gives whether to quit.
  const askAboutRecording = async (offerBackground: boolean): Promise<boolean> => {
    let offer = offerBackground;
    for (;;) {
      const choice = await deps.ask(offer);
      if (choice !== 'background') return choice === 'stop';
      if (await hide()) return false;
      log('warn', 'close.tray_unavailable');
      offer = false;
    }
  };

  const close = async () => {
    let offerBackground = true;
    if (deps.closeBehavior() === 'tray') {
      if (await hide()) return;
      log('warn', 'close.tray_unavailable');
      offerBackground = false;
    }
    if (recording() && !(await askAboutRecording(offerBackground))) return;
    await quit(deps);
  };

  const quitRequest = async () => {
    if (recording()) {
      await deps.floating.showMain().catch(() => undefined);
      if (!(await askAboutRecording(false))) return;
    }
    await quit(deps);
  };

  const stopClose = lifecycle.onCloseRequest(() => handle(close));
  const stopQuit = lifecycle.onQuitRequest(() => handle(quitRequest));
  return () => {
    stopClose();
    stopQuit();
  };
}

async function quit({ lifecycle, floating, session, wrapUp, closeWindow, log }: ExitDeps): Promise<void> {
  session.setState({ exiting: true });
  await within(
    systemClock,
    Promise.all([lifecycle.hideMain().catch(() => false), floating.setVisible(false).catch(() => undefined)]),
    HIDE_LIMIT_MS,
  );
  const outcome = await within(
    systemClock,
    wrapUp().then(
      () => 'done' as const,
      () => 'error' as const,
    ),
    WRAP_UP_LIMIT_MS,
  );
  const ended = outcome?.value ?? 'timeout';
  if (ended !== 'done') log('warn', `exit.wrap_up_failed ${ended}`);
  try {
    await lifecycle.quit();
  } catch {
    log('error', 'exit.quit_failed');
    closeWindow();
  }
}
