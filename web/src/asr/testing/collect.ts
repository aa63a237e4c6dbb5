import { expect } from 'vitest';
import type { AsrConnection } from '../adapter';
import type { RecognitionEvent } from '../events';

/** Every event a connection emits, in order, with a way to wait for one. */
export function collect(connection: AsrConnection) {
  const events: RecognitionEvent[] = [];
  connection.on((event) => events.push(event));
  return {
    events,
    /** Waits until the `count`th event of `type` arrived; gives it. */
    async next<T extends RecognitionEvent['type']>(type: T, count = 1, timeoutMs = 5000): Promise<Extract<RecognitionEvent, { type: T }>> {
      await expect.poll(() => events.filter((event) => event.type === type).length, { timeout: timeoutMs }).toBeGreaterThanOrEqual(count);
      return events.filter((event) => event.type === type)[count - 1] as Extract<RecognitionEvent, { type: T }>;
    },
    of<T extends RecognitionEvent['type']>(type: T): Array<Extract<RecognitionEvent, { type: T }>> {
      return events.filter((event) => event.type === type) as Array<Extract<RecognitionEvent, { type: T }>>;
    },
  };
}

/** A 20 ms frame of 16 kHz audio whose samples count up from `seed`. */
export function pcmFrame(seed = 0): Int16Array {
  return Int16Array.from({ length: 320 }, (_, i) => (seed + i) % 32768);
}
