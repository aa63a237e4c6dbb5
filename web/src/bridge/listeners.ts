// Listener lists of the platform. One faulty listener must not keep the others
// from hearing about a frame or an error; its failure still surfaces as an
// uncaught error.

export type Remove = () => void;

export interface Listeners<A extends unknown[]> {
  add(listener: (...args: A) => void): Remove;
  emit(...args: A): void;
  readonly size: number;
}

export function createListeners<A extends unknown[]>(): Listeners<A> {
  const listeners = new Set<(...args: A) => void>();
  return {
    add(listener) {
      // A wrapper per call, so adding the same function twice gives two removers.
      const entry = (...args: A) => listener(...args);
      listeners.add(entry);
      return () => void listeners.delete(entry);
    },
    emit(...args) {
      for (const listener of [...listeners]) callSafely(() => listener(...args));
    },
    get size() {
      return listeners.size;
    },
  };
}

export function callSafely(call: () => void): void {
  try {
    call();
  } catch (failure) {
    queueMicrotask(() => {
      throw failure;
    });
  }
}
