import { createChain } from '../../bridge/chain';
import type { FloatingGroup } from '../../bridge/desktop';
import type { Log } from '../../bridge/events';
import { isSessionIdle, type SessionLink } from '../../state/stores/session';
import { isRecording } from './markAction';

// While the main window is minimised or hidden during a recording, the captions
// window comes up by itself, and goes again when the main window is back or the
// recording ends. A captions window the user opened stays as it is.

export interface AutoFloatingDeps {
  readonly floating: Pick<FloatingGroup, 'isVisible' | 'setVisible' | 'prepare' | 'release'>;
  readonly session: SessionLink;
  /** Calls back with true while the main window is minimised or hidden; gives the teardown. */
  readonly watchAway: (callback: (away: boolean) => void) => () => void;
  readonly log: Log;
}

export function startAutoFloating({ floating, session, watchAway, log }: AutoFloatingDeps): () => void {
  const oneAtATime = createChain();
  let away = false;
  let shownByUs = false;

  const wanted = () => {
    const { state, exiting } = session.getState();
    const recording = isRecording(state) || (state === 'connecting' && shownByUs);
    return away && recording && !exiting;
  };
  const check = () =>
    oneAtATime(async () => {
      try {
        if (wanted()) {
          if (!shownByUs && !(await floating.isVisible())) {
            await floating.setVisible(true);
            shownByUs = true;
          }
        } else if (shownByUs) {
          shownByUs = false;
          await floating.setVisible(false);
        }
      } catch (error) {
        log('warn', `floating.auto_failed ${String(error)}`);
      }
    });

  const stopAway = watchAway((next) => {
    away = next;
    void check();
  });
  const stopSession = session.subscribe((next, previous) => {
    if (next.state === previous.state && next.exiting === previous.exiting) return;
    if (next.state === 'connecting' && previous.state !== 'connecting') void floating.prepare().catch(() => undefined);
    if (isSessionIdle(next.state) && !isSessionIdle(previous.state)) void floating.release().catch(() => undefined);
    void check();
  });
  return () => {
    stopAway();
    stopSession();
  };
}
