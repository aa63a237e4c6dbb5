import type { AsrClock } from '../../asr/environment';

// Sleeps of the machine. A sleep ends "woken" when something the sleeper waits for
// happened, and "elapsed" when its time ran out or the machine changed direction;
// callers check their operation number after every sleep.

export type WakeReason = 'elapsed' | 'woken';

interface Sleeper {
  readonly settle: (reason: WakeReason) => void;
}

export class Waits {
  private sleepers = new Set<Sleeper>();

  constructor(private readonly clock: AsrClock) {}

  sleep(ms: number): Promise<WakeReason> {
    return new Promise((resolve) => {
      const handle = this.clock.setTimeout(() => sleeper.settle('elapsed'), Math.max(0, ms));
      const sleeper: Sleeper = {
        settle: (reason) => {
          if (!this.sleepers.delete(sleeper)) return;
          this.clock.clearTimeout(handle);
          resolve(reason);
        },
      };
      this.sleepers.add(sleeper);
    });
  }

  wake(): void {
    for (const sleeper of [...this.sleepers]) sleeper.settle('woken');
  }

  endAll(): void {
    for (const sleeper of [...this.sleepers]) sleeper.settle('elapsed');
  }
}

/** `promise`, or `undefined` once `ms` passed. */
export function within<T>(clock: AsrClock, promise: Promise<T>, ms: number): Promise<{ readonly value: T } | undefined> {
  return new Promise((resolve, reject) => {
    const handle = clock.setTimeout(() => resolve(undefined), Math.max(0, ms));
    promise.then(
      (value) => {
        clock.clearTimeout(handle);
        resolve({ value });
      },
      (failure: unknown) => {
        clock.clearTimeout(handle);
        reject(failure instanceof Error ? failure : new Error(String(failure)));
      },
    );
  });
}
