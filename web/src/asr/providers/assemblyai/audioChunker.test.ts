import { describe, expect, it } from 'vitest';
import { AudioChunker } from './audioChunker';

const frame = (ms: number) => new Int16Array((ms * 16000) / 1000);
const lengthsMs = (chunks: readonly Uint8Array[]) => chunks.map((chunk) => chunk.byteLength / 32);

describe('AudioChunker', () => {
  it.each<{ name: string; pushes: number[]; expected: number[][] }>([
    { name: '20 ms frames go out every 100 ms', pushes: [20, 20, 20, 20, 20, 20], expected: [[], [], [], [], [100], []] },
    { name: 'a long block is split into equal pieces of at most 1000 ms', pushes: [2400], expected: [[800, 800, 800]] },
    { name: 'a block just over 1000 ms leaves no piece too short', pushes: [1020], expected: [[510, 510]] },
  ])('$name', ({ pushes, expected }) => {
    const chunker = new AudioChunker(16000);
    expect(pushes.map((ms) => lengthsMs(chunker.push(frame(ms))))).toEqual(expected);
  });

  it.each<{ name: string; heldMs: number; pad: boolean; expected: number[] }>([
    { name: 'a rest of 60 ms goes as it is', heldMs: 60, pad: false, expected: [60] },
    { name: 'a rest under 50 ms waits for more audio', heldMs: 40, pad: false, expected: [] },
    { name: 'a rest under 50 ms is padded with silence at the end', heldMs: 20, pad: true, expected: [50] },
    { name: 'nothing held gives nothing', heldMs: 0, pad: true, expected: [] },
  ])('flush: $name', ({ heldMs, pad, expected }) => {
    const chunker = new AudioChunker(16000);
    for (let ms = 0; ms < heldMs; ms += 20) chunker.push(frame(20));
    expect(lengthsMs(chunker.flush(pad))).toEqual(expected);
  });

  it('keeps the samples in order and pads with zeros', () => {
    const chunker = new AudioChunker(16000);
    chunker.push(Int16Array.from({ length: 320 }, (_, i) => i + 1));
    const [chunk] = chunker.flush(true);
    const samples = new Int16Array(chunk!.buffer);
    expect(samples.length).toBe(800);
    expect([samples[0], samples[319], samples[320], samples[799]]).toEqual([1, 320, 0, 0]);
  });
});
