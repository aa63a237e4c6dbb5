import type { LifecycleGroup } from '../bridge/desktop';
import type { Platform } from '../bridge/platform';
import type { LiveController } from '../live/controller/api';

export const WRAP_UP_LIMIT_MS = 10_000;

/**
 * The host asks before quitting: the request is acknowledged at once, a running
 * recording is stopped and saved (at most 10 s), then the host is told to quit.
 */
export function followQuitRequests(
  lifecycle: Pick<LifecycleGroup, 'onQuitRequest' | 'ackQuit' | 'quit'>,
  controller: Pick<LiveController, 'wrapUp'>,
  log: Platform['log']): () => void {
  let quitting = false;
  return lifecycle.onQuitRequest(() => {
    void lifecycle.ackQuit().catch(() => undefined);
    if (quitting) return;
    quitting = true;
    void (async () => {
      const outcome = await Promise.race([
        controller.wrapUp().then(
          () => 'done',
          () => 'error',
        ),
        new Promise<string>((resolve) => setTimeout(() => resolve('timeout'), WRAP_UP_LIMIT_MS)),
      ]);
      if (outcome !== 'done') log('warn', `exit.wrap_up_failed ${outcome}`);
      try {
        await lifecycle.quit();
      } catch {
        log('error', 'exit.quit_failed');
      }
    })();
  });
}
