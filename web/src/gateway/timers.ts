import { GatewayError } from './gatewayError';

/** The clock of the gateway client, replaceable so tests need not wait for real. */
export interface GatewayTimers {
  /** Calls `fire` once after `ms`; the returned function cancels it. */
  after(ms: number, fire: () => void): () => void;
  /** Waits `ms` between attempts; rejects with `aborted` as soon as `signal` fires. */
  sleep(ms: number, signal?: AbortSignal): Promise<void>;
}

function after(ms: number, fire: () => void): () => void {
  const id = setTimeout(fire, ms);
  return () => clearTimeout(id);
}

export const realTimers: GatewayTimers = {
  after,
  sleep: (ms, signal) => abortableSleep(ms, signal, after),
};

/** A wait built on `after` that ends early, with `aborted`, when `signal` fires. */
export function abortableSleep(ms: number, signal: AbortSignal | undefined, after: GatewayTimers['after']): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortedError());
      return;
    }
    const onAbort = () => {
      cancel();
      reject(abortedError());
    };
    const cancel = after(ms, () => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    });
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

export function abortedError(): GatewayError {
  return new GatewayError('aborted', { message: 'aborted by the caller' });
}
