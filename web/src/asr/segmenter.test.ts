import { describe, expect, it } from 'vitest';
import { rms, SpeechSegmenter, type SegmenterEvent } from './segmenter';

const FRAME = 320; // 20 ms at 16 kHz
const LOUD = 0.2;
const QUIET = 0.001;

function frame(level: number): Int16Array {
  // A square wave has the same RMS as its amplitude.
  const amplitude = Math.round(level * 32767);
  return Int16Array.from({ length: FRAME }, (_, i) => (i % 2 === 0 ? amplitude : -amplitude));
}

/** Feeds `pattern` (runs of [level, ms]) and gives the segment boundaries found. */
function boundaries(pattern: ReadonlyArray<readonly [number, number]>, flush = false): string[] {
  const segmenter = new SpeechSegmenter();
  const events: SegmenterEvent[] = [];
  for (const [level, ms] of pattern) {
    for (let t = 0; t < ms; t += 20) events.push(...segmenter.push(frame(level)));
  }
  if (flush) events.push(...segmenter.flush());
  return events.filter((event) => event.kind !== 'audio').map((event) => (event.kind === 'start' ? `start ${event.startMs}` : `end ${event.endMs}${event.forced ? ' forced' : ''}`));
}

describe('SpeechSegmenter', () => {
  it.each<{ name: string; pattern: ReadonlyArray<readonly [number, number]>; flush?: boolean; expected: string[] }>([
    { name: 'silence gives nothing', pattern: [[QUIET, 3000]], expected: [] },
    { name: 'a click shorter than 120 ms gives nothing', pattern: [[QUIET, 1000], [LOUD, 100], [QUIET, 1000]], expected: [] },
    {
      name: 'speech starts 300 ms before its loud run and ends where 700 ms of quiet began',
      pattern: [[QUIET, 1000], [LOUD, 1000], [QUIET, 1000]],
      expected: ['start 700', 'end 2000'],
    },
    { name: 'speech at the very start has no lead-in', pattern: [[LOUD, 500], [QUIET, 800]], expected: ['start 0', 'end 500'] },
    { name: 'a pause shorter than 700 ms keeps one segment', pattern: [[QUIET, 400], [LOUD, 600], [QUIET, 600], [LOUD, 600], [QUIET, 800]], expected: ['start 100', 'end 2200'] },
    { name: 'a segment is cut at 15 s and the next one follows', pattern: [[QUIET, 400], [LOUD, 16000], [QUIET, 800]], expected: ['start 100', 'end 15100 forced', 'start 15100', 'end 16400'] },
    { name: 'flushing ends an open segment now', pattern: [[QUIET, 400], [LOUD, 600]], flush: true, expected: ['start 100', 'end 1000'] },
  ])('$name', ({ pattern, flush, expected }) => {
    expect(boundaries(pattern, flush)).toEqual(expected);
  });

  it('raises the bar under a steady hum', () => {
    // Speech at 0.05 stands out of a quiet room but not out of a hum at 0.02,
    // which the floor has followed.
    expect(boundaries([[QUIET, 6000], [0.05, 600], [QUIET, 1000]])).toEqual(['start 5700', 'end 6600']);
    expect(boundaries([[0.02, 6000], [0.05, 600], [0.02, 1000]])).toEqual([]);
  });

  it('hands over every sample of a segment exactly once', () => {
    const segmenter = new SpeechSegmenter();
    let samples = 0;
    for (const [level, ms] of [[QUIET, 1000], [LOUD, 1000], [QUIET, 1000]] as const) {
      for (let t = 0; t < ms; t += 20) {
        for (const event of segmenter.push(frame(level))) if (event.kind !== 'end') samples += event.samples.length;
      }
    }
    // From 700 ms to the segment's end at 2700 ms, when 700 ms of quiet were heard.
    expect(samples).toBe(((2700 - 700) / 20) * FRAME);
  });

  it('measures levels against full scale', () => {
    expect(rms(frame(0.5))).toBeCloseTo(0.5, 3);
    expect(rms(new Int16Array(0))).toBe(0);
  });
});
