// The writer's one operation chain: every write runs after the one before it,
// whatever that one's outcome, so rows reach a file in the order they were made.

export interface OpChain {
  run<T>(op: () => Promise<T>): Promise<T>;
  /** Settles once nothing is queued, waiting again for work queued meanwhile. */
  idle(): Promise<void>;
}

export function createOpChain(): OpChain {
  let tail: Promise<unknown> = Promise.resolve();
  let queued = 0;
  const done = () => {
    queued -= 1;
  };
  return {
    run(op) {
      queued += 1;
      const result = tail.then(op);
      tail = result.then(done, done);
      return result;
    },
    async idle() {
      while (queued > 0) await tail;
    },
  };
}
