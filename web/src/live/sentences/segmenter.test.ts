import { describe, expect, it } from 'vitest';
import type { RecognitionEvent } from '../../asr/events';
import { Segmenter, type CutReason, type SegmenterOutput } from './segmenter';

type Step =
  | { readonly final: string; readonly at: readonly [number, number]; readonly speaker?: string; readonly join?: boolean }
  | { readonly partial: string; readonly at: readonly [number, number]; readonly join?: boolean }
  | { readonly endpoint: number }
  | { readonly advance: number }
  | { readonly hold: true }
  | { readonly flush: true };

interface Line {
  readonly source: string;
  readonly reason: CutReason;
  readonly paragraphStart?: boolean;
  readonly speaker?: string;
}

function run(steps: readonly Step[]) {
  const segmenter = new Segmenter();
  const lines: Line[] = [];
  const lives: string[] = [];
  for (const step of steps) {
    let out: SegmenterOutput[];
    if ('final' in step) {
      const event: RecognitionEvent = { type: 'final', text: step.final, startMs: step.at[0], endMs: step.at[1], ...(step.speaker === undefined ? {} : { speaker: step.speaker }), ...(step.join === true ? { joinPrevious: true } : {}) };
      out = segmenter.push(event);
    } else if ('partial' in step) out = segmenter.push({ type: 'partial', text: step.partial, startMs: step.at[0], endMs: step.at[1], ...(step.join === true ? { joinPrevious: true } : {}) });
    else if ('endpoint' in step) out = segmenter.push({ type: 'endpoint', tMs: step.endpoint });
    else if ('advance' in step) out = segmenter.advance(step.advance);
    else if ('hold' in step) {
      segmenter.holdSilence();
      out = [];
    } else out = segmenter.flush();
    for (const output of out) {
      if (output.type === 'live') lives.push(output.text);
      else lines.push({ source: output.sentence.source, reason: output.sentence.reason, paragraphStart: output.sentence.paragraphStart, ...(output.sentence.speaker === undefined ? {} : { speaker: output.sentence.speaker }) });
    }
  }
  return { lines, lives };
}

const words = (count: number, make: (i: number) => string) => Array.from({ length: count }, (_, i) => make(i)).join(' ');

describe('segmenter cuts', () => {
  it.each<{ name: string; steps: Step[]; lines: Array<Partial<Line> & { source: string; reason: CutReason }> }>([
    {
      name: 'four words ending in a period are cut as soon as the final arrives',
      steps: [{ final: 'This is a test.', at: [0, 1000] }],
      lines: [{ source: 'This is a test.', reason: 'punctuation', paragraphStart: true }],
    },
    {
      name: 'a two-word sentence stays open through a pause and joins the next one',
      steps: [{ final: 'Hello there.', at: [0, 600] }, { advance: 10_000 }, { final: 'How are you doing today?', at: [10_000, 11_000] }],
      lines: [{ source: 'Hello there. How are you doing today?', reason: 'punctuation' }],
    },
    {
      name: 'a two-word sentence leaves with a flush',
      steps: [{ final: 'Hello there.', at: [0, 600] }, { flush: true }],
      lines: [{ source: 'Hello there.', reason: 'flush' }],
    },
    {
      name: 'three words ending in a function word wait 3.6 s of silence, not 2.5 s',
      steps: [{ final: 'we talked about', at: [0, 900] }, { advance: 3400 }, { advance: 4480 }, { advance: 4500 }],
      lines: [{ source: 'we talked about', reason: 'silence' }],
    },
    {
      name: 'a pause before the next words cuts a finished thought',
      steps: [{ final: 'it works fine', at: [0, 900] }, { final: 'next', at: [3300, 3500] }, { flush: true }],
      lines: [{ source: 'it works fine', reason: 'pause' }, { source: 'next', reason: 'flush' }],
    },
    {
      name: 'abbreviations, single letters and initialisms do not end a sentence',
      steps: [{ final: 'Then we asked Professor Dr. Smith about plan B. and about the U.S. office today.', at: [0, 5000] }],
      lines: [{ source: 'Then we asked Professor Dr. Smith about plan B. and about the U.S. office today.', reason: 'punctuation' }],
    },
    {
      name: 'a Chinese full stop cuts at once even below four words',
      steps: [{ final: '你好。我们开始', at: [0, 1400] }],
      lines: [{ source: '你好。', reason: 'punctuation' }],
    },
    {
      name: 'an endpoint after a finished sentence of three words cuts it',
      steps: [{ final: 'That is all.', at: [0, 900] }, { endpoint: 1000 }],
      lines: [{ source: 'That is all.', reason: 'endpoint' }],
    },
    {
      name: 'a long run is cut before a conjunction near the middle, not after word 55',
      steps: [{ final: `${words(27, (i) => `w${i}`)} and ${words(27, (i) => `v${i}`)}`, at: [0, 20_000] }, { flush: true }],
      lines: [
        { source: words(27, (i) => `w${i}`), reason: 'length' },
        { source: `and ${words(27, (i) => `v${i}`)}`, reason: 'flush' },
      ],
    },
    {
      name: 'a long run where no boundary scores is cut after word 55',
      steps: [{ final: words(56, () => 'the'), at: [0, 20_000] }, { flush: true }],
      lines: [
        { source: words(55, () => 'the'), reason: 'length' },
        { source: 'the', reason: 'flush' },
      ],
    },
    {
      name: "a back-channel word of another speaker goes to the end of the speaker's sentence",
      steps: [
        { final: 'So the main idea of this', at: [0, 1500], speaker: 'A' },
        { final: 'yeah', at: [1500, 1700], speaker: 'B' },
        { final: 'lecture is about sorting.', at: [1700, 3000], speaker: 'A' },
      ],
      lines: [{ source: 'So the main idea of this lecture is about sorting. yeah', reason: 'punctuation', speaker: 'A' }],
    },
    {
      name: 'a back-channel word followed by more words of that speaker starts their paragraph',
      steps: [
        { final: 'So the main idea of this', at: [0, 1500], speaker: 'A' },
        { final: 'yeah I think that is right.', at: [1500, 3000], speaker: 'B' },
      ],
      lines: [
        { source: 'So the main idea of this', reason: 'speaker', speaker: 'A' },
        { source: 'yeah I think that is right.', reason: 'punctuation', speaker: 'B', paragraphStart: true },
      ],
    },
    {
      name: 'the outage of a reconnect does not cut the sentence in progress',
      steps: [
        { final: 'we were talking about the', at: [0, 2000] },
        { advance: 2100 },
        { hold: true },
        ...Array.from({ length: 20 }, (_, i) => ({ advance: 3000 + i * 1000 })),
        { final: 'results of the experiment.', at: [2200, 3500] },
      ],
      lines: [{ source: 'we were talking about the results of the experiment.', reason: 'punctuation' }],
    },
    {
      name: 'an outage longer than 30 s lets silence cut the sentence',
      steps: [{ final: 'we were talking about the', at: [0, 2000] }, { advance: 2100 }, { hold: true }, { advance: 3000 }, { advance: 32_000 }, { advance: 33_100 }],
      lines: [{ source: 'we were talking about the', reason: 'silence' }],
    },
    {
      name: 'a long pause after a finished sentence starts a paragraph, after a dangling one not',
      steps: [
        { final: 'This is the first one.', at: [0, 1000] },
        { final: 'Then this one, and', at: [5000, 6000] },
        { flush: true },
        { final: 'here it goes on.', at: [9000, 10_000] },
      ],
      lines: [
        { source: 'This is the first one.', reason: 'punctuation', paragraphStart: true },
        { source: 'Then this one, and', reason: 'flush', paragraphStart: true },
        { source: 'here it goes on.', reason: 'punctuation', paragraphStart: false },
      ],
    },
  ])('$name', ({ steps, lines }) => {
    expect(run(steps).lines).toMatchObject(lines);
  });

  it('shows finals and the partial as the live line, glued where the text continues a word', () => {
    const { lives } = run([
      { final: 'The algo', at: [0, 500] },
      { partial: 'rithm runs', at: [500, 900], join: true },
      { final: 'rithm', at: [500, 700], join: true },
      { partial: '', at: [700, 700] },
      { partial: '很好', at: [800, 900] },
    ]);
    expect(lives).toEqual(['The algo', 'The algorithm runs', 'The algorithm', 'The algorithm很好']);
  });
});
