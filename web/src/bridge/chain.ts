// Calls that must reach the host one after another (recording start/stop, hotkey
// registration) go through a chain: each waits for the one before it, whatever
// that one's outcome was.

export type Chain = <T>(task: () => Promise<T>) => Promise<T>;

/** A chain whose first task waits for `after` (its failure is ignored as well). */
export function createChain(after: Promise<unknown> = Promise.resolve()): Chain {
  let tail: Promise<unknown> = after.catch(() => undefined);
  return <T>(task: () => Promise<T>) => {
    const run = tail.then(task);
    tail = run.catch(() => undefined);
    return run;
  };
}
