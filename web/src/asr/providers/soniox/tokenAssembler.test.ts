import { describe, expect, it } from 'vitest';
import type { RecognitionEvent } from '../../events';
import type { SonioxMessage, SonioxToken } from './sonioxMessage';
import { TokenAssembler } from './tokenAssembler';

type TokenSpec = Partial<SonioxToken> & { readonly text: string };

/** A final token at [start, end); `status` defaults to none. */
const fin = (text: string, startMs: number, endMs: number, more: Partial<SonioxToken> = {}): TokenSpec => ({ text, isFinal: true, startMs, endMs, ...more });
const tent = (text: string, startMs: number, endMs: number, more: Partial<SonioxToken> = {}): TokenSpec => ({ text, isFinal: false, startMs, endMs, ...more });
const END: TokenSpec = { text: '<end>', isFinal: true };
const FIN: TokenSpec = { text: '<fin>', isFinal: true };
const tr = (text: string, isFinal = true): TokenSpec => ({ text, isFinal, translationStatus: 'translation' });
const orig = (text: string, startMs: number, endMs: number): TokenSpec => fin(text, startMs, endMs, { translationStatus: 'original' });

function message(tokens: readonly TokenSpec[], finalAudioProcMs?: number): SonioxMessage {
  return {
    tokens: tokens.map((token) => ({
      isFinal: false,
      translationStatus: 'none',
      startMs: undefined,
      endMs: undefined,
      confidence: undefined,
      language: undefined,
      speaker: undefined,
      ...token,
    })),
    finished: false,
    ...(finalAudioProcMs === undefined ? {} : { finalAudioProcMs }),
  };
}

function run(messages: ReadonlyArray<readonly TokenSpec[]>, assembler = new TokenAssembler()): RecognitionEvent[] {
  const events: RecognitionEvent[] = [];
  for (const tokens of messages) assembler.accept(message(tokens), (event) => events.push(event));
  return events;
}

const finals = (events: RecognitionEvent[]) => events.filter((event) => event.type === 'final');
const texts = (events: RecognitionEvent[], type: RecognitionEvent['type']) =>
  events.filter((event) => event.type === type).map((event) => ('text' in event ? event.text : ''));

describe('TokenAssembler: finals', () => {
  it('holds a final word that may still grow, but shows it joined at once', () => {
    const events = run([[fin(' Ker', 0, 200), fin('nel', 200, 400)], [fin(' saves', 500, 800)]]);
    // The word is final once the next one begins; the partial then holds only the new word.
    expect(texts(events, 'partial')).toEqual(['Kernel', 'saves']);
    expect(finals(events)).toEqual([
      {
        type: 'final',
        text: 'Kernel',
        startMs: 0,
        endMs: 400,
        words: [{ text: 'Kernel', startMs: 0, endMs: 400 }],
      },
    ]);
  });

  it('a word split over messages and a punctuation mark become one word with the least confidence', () => {
    const events = run([
      [fin(' regis', 0, 200, { confidence: 0.9 })],
      [fin('ters', 200, 400, { confidence: 0.6 }), fin('.', 400, 420, { confidence: 0.99 })],
      [END],
    ]);
    expect(finals(events)).toEqual([
      { type: 'final', text: 'registers.', startMs: 0, endMs: 420, words: [{ text: 'registers.', startMs: 0, endMs: 420, confidence: 0.6 }] },
    ]);
  });

  it('two speakers in one message give two finals', () => {
    const events = run([[fin(' Hello', 0, 300, { speaker: '1' }), fin(' there', 300, 600, { speaker: '1' }), fin(' Hi', 700, 900, { speaker: '2' }), END]]);
    expect(finals(events).map((event) => event.type === 'final' && [event.text, event.speaker, event.startMs, event.endMs])).toEqual([
      ['Hello there', '1', 0, 600],
      ['Hi', '2', 700, 900],
    ]);
  });

  it('an endpoint forces the flush, reports the end and clears the partial', () => {
    const events = run([[fin(' The', 0, 100), fin(' end', 100, 300), tent(' and', 300, 400)], [END]]);
    expect(events.map((event) => event.type)).toEqual(['final', 'partial', 'final', 'partial', 'endpoint']);
    expect(events.slice(2)).toEqual([
      { type: 'final', text: 'end', startMs: 100, endMs: 300, words: [{ text: 'end', startMs: 100, endMs: 300 }] },
      { type: 'partial', text: '', startMs: 400, endMs: 400 },
      { type: 'endpoint', tMs: 400 },
    ]);
  });

  it('flush on end makes everything held final', () => {
    const assembler = new TokenAssembler();
    const events = run([[fin(' last', 0, 200), fin(' word', 200, 400)]], assembler);
    assembler.flush((event) => events.push(event));
    expect(texts(events, 'final')).toEqual(['last', 'word']);
  });

  it('after a forced flush, a token that continues the word joins the previous final', () => {
    const events = run([[fin(' Regis', 0, 200), FIN], [fin('ters', 200, 400)], [fin(' are', 500, 600)], [END]]);
    expect(events.filter((event) => event.type === 'finalized')).toHaveLength(1);
    const [first, second, third] = finals(events);
    expect(first).toMatchObject({ text: 'Regis' });
    expect(first).not.toHaveProperty('joinPrevious');
    expect(second).toMatchObject({ text: 'ters', joinPrevious: true });
    expect(third).toMatchObject({ text: 'are' });
    expect(third).not.toHaveProperty('joinPrevious');
    expect(events.find((event) => event.type === 'partial' && event.text === 'ters')).toMatchObject({ joinPrevious: true });
  });

  it('CJK tokens each begin a word', () => {
    const events = run([[fin('内', 0, 100, { language: 'zh' }), fin('核', 100, 200, { language: 'zh' }), fin('。', 200, 210, { language: 'zh' }), END]]);
    expect(finals(events)).toEqual([
      {
        type: 'final',
        text: '内核。',
        startMs: 0,
        endMs: 210,
        language: 'zh',
        words: [
          { text: '内', startMs: 0, endMs: 100 },
          { text: '核。', startMs: 100, endMs: 210 },
        ],
      },
    ]);
  });

  it('a change of language splits finals, and the partial takes the most frequent language', () => {
    const events = run([
      [tent(' one', 0, 100, { language: 'en' }), tent(' two', 100, 200, { language: 'en' }), tent(' drei', 200, 300, { language: 'de' })],
      [fin(' one', 0, 100, { language: 'en' }), fin(' two', 100, 200, { language: 'en' }), fin(' drei', 200, 300, { language: 'de' }), END],
    ]);
    expect(finals(events).map((event) => event.type === 'final' && [event.text, event.language])).toEqual([
      ['one two', 'en'],
      ['drei', 'de'],
    ]);
    expect(events.find((event) => event.type === 'partial' && event.text !== '')).toMatchObject({ language: 'en' });
  });

  it('a token without times starts at the latest end', () => {
    const events = run([[fin(' a', 100, 200), { text: ' b', isFinal: true }, END]]);
    expect(finals(events)).toMatchObject([{ text: 'a b', startMs: 100, endMs: 200, words: [{ text: 'a' }, { text: 'b', startMs: 200, endMs: 200 }] }]);
  });
});

describe('TokenAssembler: committed time', () => {
  it('follows the earliest audio still open, less a margin, and never goes back', () => {
    const assembler = new TokenAssembler();
    assembler.accept(message([fin(' a', 0, 500), fin(' b', 600, 900), tent(' c', 1000, 1200)], 1500), () => undefined);
    expect(assembler.committedMs).toBe(500);
    assembler.accept(message([fin(' d', 1300, 1400)], 1600), () => undefined);
    expect(assembler.committedMs).toBe(1200);
    assembler.accept(message([], 400), () => undefined);
    expect(assembler.committedMs).toBe(1200);
  });
});

describe('TokenAssembler: translation', () => {
  it('refers chunks to the start of their source sentence', () => {
    const events = run([
      [orig(' The', 0, 200), orig(' kernel', 200, 500), orig(' saves', 500, 800)],
      [tr('内核保存')],
      [orig(' the', 800, 900), orig(' registers.', 900, 1400), tr('寄存器。')],
      [orig(' Next', 2000, 2300), orig(' one.', 2300, 2600), END, tr('下一个。')],
      [orig(' Done', 3000, 3200)],
    ]);
    const translations = events.filter((event) => event.type === 'translation' && event.final);
    expect(translations).toEqual([
      { type: 'translation', text: '内核保存', refStartMs: 0, final: true },
      { type: 'translation', text: '寄存器。', refStartMs: 0, final: true },
      { type: 'translation', text: '下一个。', refStartMs: 2000, final: true },
    ]);
  });

  it('sends the pending chunk before the next source token, and the tentative one when it changes', () => {
    const events = run([
      [orig(' Hello', 0, 300), orig(' world.', 300, 700), tr('你好', false)],
      [tr('你好世界。'), orig(' Bye', 1000, 1200), tr('再', false)],
    ]);
    expect(events.filter((event) => event.type === 'translation')).toEqual([
      { type: 'translation', text: '你好', refStartMs: 0, final: false },
      { type: 'translation', text: '你好世界。', refStartMs: 0, final: true },
      { type: 'translation', text: '再', refStartMs: 1000, final: false },
    ]);
    // The final chunk went out before the token that followed it was read.
    const order = events.map((event) => event.type);
    expect(order.indexOf('translation', 1)).toBeLessThan(order.lastIndexOf('partial'));
  });

  it('a chunk that folded a very short sentence into the one before retires both', () => {
    const events = run([
      [orig(' So', 0, 200), orig(' we', 200, 400), orig(' begin.', 400, 800), orig(' OK.', 900, 1100)],
      [tr('我们开始吧。')],
      [orig(' Today', 1500, 1800), tr('今天')],
    ]);
    const refs = events.filter((event) => event.type === 'translation' && event.final).map((event) => event.type === 'translation' && event.refStartMs);
    expect(refs).toEqual([0, 1500]);
  });

  it('forgets sentences that ended more than 8 s ago', () => {
    const events = run([
      [orig(' Untranslated.', 0, 1000)],
      [orig(' Much', 20_000, 20_500), orig(' later.', 20_500, 21_000)],
      [orig(' Now', 30_000, 30_500), tr('现在')],
    ]);
    expect(events.filter((event) => event.type === 'translation')).toEqual([{ type: 'translation', text: '现在', refStartMs: 30_000, final: true }]);
  });
});
