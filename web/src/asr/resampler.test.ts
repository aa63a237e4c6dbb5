import { describe, expect, it } from 'vitest';
import { LinearResampler } from './resampler';

const ramp = (length: number) => Int16Array.from({ length }, (_, i) => i * 30);

function resampleInChunks(input: Int16Array, sizes: readonly number[]): number[] {
  const resampler = new LinearResampler(16000, 24000);
  const out: number[] = [];
  let offset = 0;
  for (let i = 0; offset < input.length; i += 1) {
    const size = sizes[i % sizes.length]!;
    out.push(...resampler.push(input.subarray(offset, offset + size)));
    offset += size;
  }
  return out;
}

describe('LinearResampler 16 → 24 kHz', () => {
  it('interpolates between neighbours: a ramp stays a ramp at two thirds of the step', () => {
    const out = resampleInChunks(ramp(7), [7]);
    expect(out).toEqual([0, 20, 40, 60, 80, 100, 120, 140, 160]);
  });

  it.each([
    ['one frame at a time', [320]],
    ['single samples', [1]],
    ['odd sizes', [7, 1, 13, 2]],
    ['empty chunks between', [0, 5]],
  ])('gives the same stream when fed %s', (_name, sizes) => {
    const input = Int16Array.from({ length: 3200 }, (_, i) => Math.round(12000 * Math.sin(i / 9)));
    const whole = resampleInChunks(input, [input.length]);
    expect(whole).toHaveLength(Math.ceil(1.5 * (input.length - 1)));
    expect(resampleInChunks(input, sizes)).toEqual(whole);
  });

  it('starts a new stream after a reset', () => {
    const resampler = new LinearResampler(16000, 24000);
    resampler.push(ramp(5));
    resampler.reset();
    expect([...resampler.push(Int16Array.from([300, 600, 900]))]).toEqual([300, 500, 700]);
  });
});
