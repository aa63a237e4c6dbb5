import { messageOf } from './errors';
import type { Host } from './host';

export type LogLevel = 'debug' | 'info' | 'warn' | 'error';
export type Log = (level: LogLevel, message: string) => void;

/** Listens to a host event; the remover may be called at any time, even at once. */
export type Subscribe = (event: string, callback: (payload: unknown) => void, onReady?: () => void) => () => void;

export function createSubscribe(listen: Host['listen'], log: Log): Subscribe {
  return (event, callback, onReady) => {
    let cancelled = false;
    let remove: (() => void) | null = null;
    listen(event, (payload) => {
      if (!cancelled) callback(payload);
    }).then(
      (removeListener) => {
        // Cancelled while the listening was being set up: drop it as soon as it exists.
        if (cancelled) {
          removeListener();
          return;
        }
        remove = removeListener;
        onReady?.();
      },
      (failure: unknown) => {
        if (!cancelled) log('warn', `window.subscribe_failed event=${event} ${messageOf(failure)}`);
      },
    );
    return () => {
      if (cancelled) return;
      cancelled = true;
      remove?.();
      remove = null;
    };
  };
}
