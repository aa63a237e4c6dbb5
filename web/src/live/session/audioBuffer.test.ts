import { describe, expect, it } from 'vitest';
import { AudioBuffer } from './audioBuffer';

/** A buffer holding 20 ms frames from `fromMs` to `toMs`. */
function filled(capacityMs: number, fromMs: number, toMs: number): AudioBuffer {
  const buffer = new AudioBuffer(capacityMs);
  for (let t = fromMs; t < toMs; t += 20) buffer.append({ samples: new Int16Array(320), startMs: t });
  return buffer;
}

const startsOf = (frames: ReadonlyArray<{ readonly startMs: number }>) => frames.map((frame) => frame.startMs);

describe('audio buffer', () => {
  it.each([
    { name: 'takeFrom inside the kept audio', take: (b: AudioBuffer) => b.takeFrom(160), frames: [160, 180], gap: null },
    { name: 'takeFrom before the kept audio reports the evicted part after it', take: (b: AudioBuffer) => b.takeFrom(40), frames: [100, 120, 140, 160, 180], gap: { fromMs: 40, toMs: 100 } },
    { name: 'takeEndingAfter counts a frame that ends after the point', take: (b: AudioBuffer) => b.takeEndingAfter(150), frames: [140, 160, 180], gap: null },
    { name: 'takeAll reports everything evicted', take: (b: AudioBuffer) => b.takeAll(), frames: [100, 120, 140, 160, 180], gap: { fromMs: 0, toMs: 100 } },
  ])('$name', ({ take, frames, gap }) => {
    const buffer = filled(100, 0, 200);
    const taken = take(buffer);
    expect(startsOf(taken.frames)).toEqual(frames);
    expect(taken.gap).toEqual(gap);
    // Taking empties the buffer, evicted span included.
    expect(buffer.durationMs()).toBe(0);
    expect(buffer.span()).toBeNull();
  });

  it('keeps at least the last frame however small the capacity', () => {
    const buffer = filled(5, 0, 100);
    expect(buffer.count).toBe(1);
    expect(buffer.span()).toEqual({ fromMs: 0, toMs: 100 });
  });

  it('dropping up to a point forgets an evicted span that ends before it', () => {
    const buffer = filled(100, 0, 200);
    buffer.dropEndingBy(120);
    expect(buffer.span()).toEqual({ fromMs: 120, toMs: 200 });
    expect(buffer.durationMs()).toBe(80);
  });

  it('stays bounded over a long outage', () => {
    const buffer = filled(120_000, 0, 600_000);
    expect(buffer.durationMs()).toBe(120_000);
    expect(buffer.span()).toEqual({ fromMs: 0, toMs: 600_000 });
  });
});
