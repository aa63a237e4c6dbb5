import { describe, expect, it } from 'vitest';
import { PacedSender } from './pacedSender';
import { ManualClock } from './testing/manualClock';

const RATE = 16000;
const FRAME = new Int16Array(320);

function sender(chunkMs: number, clock: ManualClock) {
  const sent: Array<{ atMs: number; audioMs: number }> = [];
  const paced = new PacedSender({
    sampleRate: RATE,
    chunkMs,
    speedUp: 2,
    clock,
    sendChunk: (chunk) => sent.push({ atMs: clock.now(), audioMs: (chunk.length * 1000) / RATE }),
  });
  return { paced, sent };
}

describe('PacedSender', () => {
  it.each([200, 40, 100])('never sends a 30 s replay faster than twice real time (%i ms chunks)', (chunkMs) => {
    const clock = new ManualClock();
    const { paced, sent } = sender(chunkMs, clock);
    for (let i = 0; i < 1500; i += 1) paced.push(FRAME);
    for (let t = 0; t < 20_000; t += 10) {
      clock.advance(10);
      const total = sent.filter((entry) => entry.atMs <= clock.now()).reduce((sum, entry) => sum + entry.audioMs, 0);
      // The burst may go at once; after that at most twice the time that passed.
      expect(total).toBeLessThanOrEqual(600 + 2 * clock.now() + 1e-6);
    }
    const total = sent.reduce((sum, entry) => sum + entry.audioMs, 0);
    expect(total).toBeCloseTo(30_000, 6);
    // About 15 s: the burst, then twice real time, in steps of the pump.
    const last = sent[sent.length - 1]!.atMs;
    expect(last).toBeGreaterThanOrEqual(14_000);
    expect(last).toBeLessThanOrEqual(15_200);
    expect(sent.every((entry) => Math.abs(entry.audioMs - chunkMs) < 1e-6)).toBe(true);
  });

  it('sends live frames as whole chunks as they fill', () => {
    const clock = new ManualClock();
    const { paced, sent } = sender(200, clock);
    for (let i = 0; i < 25; i += 1) {
      paced.push(FRAME);
      clock.advance(20);
    }
    expect(sent.map((entry) => entry.audioMs)).toEqual([200, 200]);
    expect(paced.queuedMs).toBeCloseTo(100, 6);
  });

  it('drains the remainder, a short last chunk included, before the end', async () => {
    const clock = new ManualClock();
    const { paced, sent } = sender(200, clock);
    for (let i = 0; i < 55; i += 1) paced.push(FRAME); // 1100 ms
    const drained = paced.drain(10_000);
    for (let i = 0; i < 40 && paced.queuedMs > 0; i += 1) clock.advance(100);
    await drained;
    expect(sent.reduce((sum, entry) => sum + entry.audioMs, 0)).toBeCloseTo(1100, 6);
    expect(sent[sent.length - 1]!.audioMs).toBeCloseTo(100, 6);
  });

  it('gives up draining after the timeout and forgets the queue on drop', async () => {
    const clock = new ManualClock();
    const { paced } = sender(200, clock);
    for (let i = 0; i < 1500; i += 1) paced.push(FRAME);
    const drained = paced.drain(1000);
    clock.advance(1000);
    await drained;
    expect(paced.queuedMs).toBeGreaterThan(20_000);
    paced.drop();
    expect(paced.queuedMs).toBe(0);
    expect(clock.pending).toBe(0);
  });
});
