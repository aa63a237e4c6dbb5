import { describe, expect, it } from 'vitest';
import type { CaptionLine } from '../captionLine';
import { readLecture, type LectureTexts } from './readLecture';
import { TEST_TEXTS } from './testing/writerHarness';

const NOW = 1_700_000_000_000;
const RECORD = JSON.stringify({ version: 1, id: 'lec-1', startedAt: 1000, endedAt: 9000, title: 'T', folder: 'Physics', translateTo: 'en', owner: 'kept' });
const S = (id: string, extra: object = {}) => JSON.stringify({ t: 's', id, startMs: 0, wallMs: 2000, source: `text ${id}`, paragraphStart: false, ...extra });

function read(sentences: string, events = '', record: string | null = RECORD) {
  return readLecture({ record, sentences, events } satisfies LectureTexts, { now: NOW, gapText: TEST_TEXTS.gapText });
}

const summary = (line: CaptionLine) => {
  if (line.gap) return `${line.id}:gap:${line.gap.backfill ?? '-'}:${line.source}`;
  return `${line.id}:${line.translation ?? '-'}${line.bookmarked ? `:marked:${line.note ?? ''}:${(line.tags ?? []).join(',')}` : ''}`;
};

describe('reading the line files back: damage costs only the broken line', () => {
  const cases: { name: string; sentences: string; events?: string; lines: string[] }[] = [
    { name: 'a last line cut off by a crash', sentences: `${S('a')}\n${S('b')}\n{"t":"s","id":"c","sour`, lines: ['a:-', 'b:-'] },
    { name: 'a cut line in the middle and a file without a final line feed', sentences: `${S('a')}\n{"t":"zh",\n${S('b')}`, lines: ['a:-', 'b:-'] },
    { name: 'a sentence row repeated', sentences: `${S('a')}\n${S('a', { source: 'again' })}\n${S('b')}`, lines: ['a:-', 'b:-'] },
    { name: 'a translation before its sentence', sentences: `{"t":"zh","id":"a","text":"early"}\n${S('a')}`, lines: ['a:-'] },
    { name: 'translations amending each other', sentences: `${S('a')}\n{"t":"zh","id":"a","text":"one"}\n{"t":"zh","id":"a","text":"two"}`, lines: ['a:two'] },
    { name: 'an empty translation clearing one', sentences: `${S('a')}\n{"t":"zh","id":"a","text":"one"}\n{"t":"zh","id":"a","text":""}`, lines: ['a:-'] },
    { name: 'a row of a kind from a newer version', sentences: `${S('a')}\n{"t":"diagram","id":"d","svg":"<svg/>"}\n${S('b')}`, lines: ['a:-', 'b:-'] },
    { name: 'rows with fields from a newer version', sentences: `${S('a', { emphasis: 3 })}`, lines: ['a:-'] },
    { name: 'rows without an id, a source or a wall time', sentences: `{"t":"s","source":"x","wallMs":1}\n{"t":"s","id":"x","wallMs":1}\n{"t":"s","id":"y","source":"y"}\n${S('a')}`, lines: ['a:-'] },
    { name: 'JSON that is not an object', sentences: `[1,2]\n"text"\nnull\n${S('a')}`, lines: ['a:-'] },
    {
      name: 'a gap written pending then done',
      sentences: `{"t":"gap","id":"g","wallMs":3000,"fromMs":0,"toMs":5000,"backfill":"pending"}\n{"t":"gap","id":"g","wallMs":3000,"fromMs":0,"toMs":5000,"backfill":"done"}`,
      lines: ['g:gap:done:done 5000'],
    },
    { name: 'a gap left pending by the end of a run', sentences: `{"t":"gap","id":"g","wallMs":3000,"fromMs":1000,"toMs":5000,"backfill":"pending"}`, lines: ['g:gap:failed:failed 4000'] },
    { name: 'a gap without a wall time', sentences: `{"t":"gap","id":"g","fromMs":0,"toMs":5000}\n${S('a')}`, lines: ['a:-'] },
    {
      name: 'marking, noting and unmarking',
      sentences: S('a'),
      events: '{"type":"mark","sentenceId":"a","wallMs":1}\n{"type":"mark","sentenceId":"a","wallMs":2,"note":"n","tags":["key"]}\n{"type":"unmark","sentenceId":"a","wallMs":3}',
      lines: ['a:-'],
    },
    {
      name: 'marks with unknown and disordered tags, and marks of missing lines',
      sentences: S('a'),
      events: '{"type":"mark","sentenceId":"a","wallMs":1,"note":"n","tags":["confused","bogus","mistranslated"]}\n{"type":"mark","sentenceId":"zz","wallMs":1}\n{"type":"mark","sentenceId":"a","wa',
      lines: ['a:-:marked:n:mistranslated,confused'],
    },
    {
      name: 'backfilled lines after their gap, by start time',
      sentences: [
        S('a'),
        '{"t":"gap","id":"g","wallMs":3000,"fromMs":0,"toMs":5000}',
        S('b'),
        S('r2', { startMs: 200, backfillOf: 'g' }),
        S('r1', { startMs: 100, backfillOf: 'g' }),
        S('orphan', { backfillOf: 'missing' }),
      ].join('\n'),
      lines: ['a:-', 'g:gap:-:gap 5000', 'r1:-', 'r2:-', 'b:-', 'orphan:-'],
    },
  ];

  it.each(cases)('$name', ({ sentences, events, lines }) => {
    expect(read(sentences, events)?.lines.map(summary)).toEqual(lines);
  });
});

describe('reading the record back', () => {
  it('keeps unknown fields and takes the known ones', () => {
    const saved = read(S('a'));
    expect(saved).toMatchObject({ id: 'lec-1', startedAt: 1000, endedAt: 9000, title: 'T', folder: 'Physics', translateTo: 'en', extra: { owner: 'kept' } });
  });

  const unreadable: { name: string; record: string | null }[] = [
    { name: 'a missing record', record: null },
    { name: 'a record from a newer version', record: '{"version":2,"id":"x"}' },
    { name: 'a record cut off', record: '{"version":1,"id":' },
    { name: 'a blank id', record: '{"version":1,"id":"  "}' },
    { name: 'a context that is not one', record: '{"version":1,"context":{"version":1,"topic":3,"terms":[],"materials":[]}}' },
  ];
  it.each(unreadable)('refuses $name', ({ record }) => {
    expect(read(S('a'), '', record)).toBeNull();
  });

  it('reads an imported lecture with a broken context with the empty one', () => {
    const saved = read(S('a'), '', '{"version":1,"media":{"name":"x.mp4"},"context":"broken"}');
    expect(saved?.context).toMatchObject({ version: 1, topic: '', terms: [] });
  });

  it('falls back to the telemetry id, the first line and now', () => {
    expect(read(S('a'), '', '{"version":1,"telemetryId":"tel"}')).toMatchObject({ id: 'tel', startedAt: 2000, endedAt: null, translateTo: 'zh' });
    expect(read('', '', '{"version":1}')?.startedAt).toBe(NOW);
  });

  it('takes untranslated Chinese lines as already in the target when the target is Chinese', () => {
    const sentences = [S('zh', { source: '今天我们讲熵。' }), S('en', { source: 'Entropy grows.' }), S('t', { source: '翻译过的句子' }), '{"t":"zh","id":"t","text":"translated"}'].join('\n');
    const langs = (record: string) => read(sentences, '', record)?.lines.map((line) => line.sourceLang ?? '-');
    expect(langs('{"version":1}')).toEqual(['zh', '-', '-']);
    expect(langs('{"version":1,"translateTo":"en"}')).toEqual(['-', '-', '-']);
  });

  it('keeps key points once each and drops a model answer the teacher answered later', () => {
    const point = (id: string, type: string, extra: object = {}) =>
      JSON.stringify({ type, id, title: `title ${id}`, body: 'b', refSentenceIds: ['a'], wallMs: 5, ...extra });
    const events = [
      point('k1', 'key_point'),
      point('k1', 'key_point'),
      point('q1', 'question', { title: 'Why?', answerBy: 'model' }),
      point('q2', 'question', { title: 'Why?', answerBy: 'teacher' }),
      point('bad', 'summary'),
      JSON.stringify({ type: 'new_concept', id: 'n', title: 't', body: 'b', refSentenceIds: [1], wallMs: 5 }),
    ].join('\n');
    expect(read(S('a'), events)?.keyPoints.map((p) => p.id)).toEqual(['k1', 'q2']);
  });
});
