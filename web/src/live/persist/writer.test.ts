import { afterEach, describe, expect, it } from 'vitest';
import { readLecture } from './readLecture';
import { createHarness, gap, rowsOf, sentence, START, TEST_TEXTS, type Harness } from './testing/writerHarness';

const DIR = '.vorn/recordings/2024-03-05 0930';

let h: Harness;
afterEach(() => h.stop());

/** A session that started and went live, with `lines` committed. */
async function liveWith(...lines: ReturnType<typeof sentence>[]): Promise<void> {
  h.setState('connecting');
  h.setState('live');
  for (const line of lines) h.captions.commit(line);
  await h.drain();
}

const sentencesRows = () => rowsOf(h.vault.file(DIR, 'sentences.jsonl'));
const eventRows = () => rowsOf(h.vault.file(DIR, 'events.jsonl'));
const readBack = () =>
  readLecture(
    {
      record: h.vault.file(DIR, 'lecture.json') ?? null,
      sentences: h.vault.file(DIR, 'sentences.jsonl') ?? null,
      events: h.vault.file(DIR, 'events.jsonl') ?? null,
    },
    { now: Date.now(), gapText: TEST_TEXTS.gapText },
  );

describe('rows: written once, amended by later rows', () => {
  it('opens the lecture under its start minute and writes the record at once', async () => {
    h = createHarness();
    await liveWith(sentence('a', 'Hello there everyone.'));
    expect(h.vault.dirs()).toEqual([DIR]);
    const record = JSON.parse(h.vault.file(DIR, 'lecture.json') ?? '{}') as Record<string, unknown>;
    expect(record).toMatchObject({ version: 1, startedAt: START, endedAt: null, folder: null, translateTo: 'zh' });
    expect(h.context.getState().lectureScope).toBe(`lecture:${DIR}`);
  });

  it('writes a sentence once and its translation whenever it changes', async () => {
    h = createHarness();
    await liveWith(sentence('a', 'One two three four.', { speaker: '1', paragraphStart: true }), sentence('b', 'Five six seven.'));
    h.captions.update('a', { translation: '一二三四' });
    await h.drain();
    h.captions.update('a', { translation: '一二三四' });
    h.captions.update('b', { translationFailed: true });
    await h.drain();
    h.captions.update('a', { translation: null });
    await h.drain();
    expect(sentencesRows()).toEqual([
      { t: 's', id: 'a', startMs: 1000, wallMs: START + 1000, source: 'One two three four.', paragraphStart: true, speaker: '1' },
      { t: 's', id: 'b', startMs: 1000, wallMs: START + 1000, source: 'Five six seven.', paragraphStart: false },
      { t: 'zh', id: 'a', text: '一二三四' },
      { t: 'zh', id: 'a', text: '' },
    ]);
  });

  it('writes a gap when first committed and again on each backfill state', async () => {
    h = createHarness();
    await liveWith(gap('g', 0, 4000, 'pending'));
    h.captions.replace('g', gap('g', 0, 4000, 'pending'));
    await h.drain();
    h.captions.replace('g', gap('g', 0, 4000, 'done'));
    await h.drain();
    expect(sentencesRows().map((row) => row['backfill'])).toEqual(['pending', 'done']);
  });

  it('marking, adding a note and unmarking gives three event rows and reads back unmarked', async () => {
    h = createHarness();
    await liveWith(sentence('a', 'Mark me please now.'));
    h.captions.update('a', { bookmarked: true });
    await h.drain();
    h.captions.update('a', { note: 'check', tags: ['key'] });
    await h.drain();
    h.captions.replace('a', sentence('a', 'Mark me please now.'));
    await h.drain();
    expect(eventRows()).toEqual([
      { type: 'mark', sentenceId: 'a', wallMs: START },
      { type: 'mark', sentenceId: 'a', wallMs: START, note: 'check', tags: ['key'] },
      { type: 'unmark', sentenceId: 'a', wallMs: START },
    ]);
    await h.advance(30_000);
    const line = readBack()?.lines[0];
    expect(line?.bookmarked).toBe(false);
    expect(line?.note).toBeUndefined();
  });

  it('leaves out lines shown before the recording began', async () => {
    h = createHarness();
    h.captions.commit(sentence('old', 'From the last recording.'));
    await liveWith(sentence('new', 'From this recording now.'));
    expect(sentencesRows().map((row) => row['id'])).toEqual(['new']);
  });

  it('appends key points once, to the lecture owning their first referenced sentence', async () => {
    h = createHarness();
    await liveWith(sentence('a', 'Entropy always grows here.'));
    const point = { type: 'key_point' as const, id: 'k1', title: 'Entropy', body: 'It grows.', refSentenceIds: ['zz', 'a'], wallMs: START };
    h.analysis.setState({ events: [point] });
    h.analysis.setState({ events: [point] });
    await h.advance(30_000);
    expect(eventRows()).toEqual([{ type: 'key_point', id: 'k1', title: 'Entropy', body: 'It grows.', refSentenceIds: ['zz', 'a'], wallMs: START }]);
    expect(h.vault.file(DIR, 'transcript.md')).toContain('## Key Points\n\n### Entropy\n\nIt grows.\n\n09:30:00\n');
  });
});

describe('cadence: the record and transcript follow every 30 seconds', () => {
  it('rewrites them 30 s after a change, not before', async () => {
    h = createHarness();
    await liveWith(sentence('a', 'First sentence of the day.'));
    expect(h.vault.file(DIR, 'transcript.md')).toBeUndefined();
    await h.advance(29_999);
    expect(h.vault.file(DIR, 'transcript.md')).toBeUndefined();
    await h.advance(1);
    expect(h.vault.file(DIR, 'transcript.md')).toContain('**09:30:01** First sentence of the day.');
    expect(JSON.parse(h.vault.file(DIR, 'lecture.json') ?? '{}')).toMatchObject({ sentences: 1 });
  });

  it('writes the final record on stop and files the lecture into its folder', async () => {
    h = createHarness();
    h.context.setState({ folder: 'Physics' });
    await liveWith(sentence('a', 'Closing words for today.'));
    await h.advance(5_000);
    h.setState('idle');
    await h.drain();
    const moved = 'Physics/2024-03-05 0930';
    expect(h.vault.dirs()).toEqual([moved]);
    expect(JSON.parse(h.vault.file(moved, 'lecture.json') ?? '{}')).toMatchObject({ endedAt: START + 5_000, folder: 'Physics' });
    expect(h.context.getState().lectureScope).toBe(`lecture:${moved}`);
    expect(h.lectureEnd.getState().endedAt).toBe(START + 5_000);
    expect(h.writer.touchedDirs(h.vault.vault)).toEqual([DIR, moved]);
  });

  it('appends a translation that arrives after the end to the ended lecture', async () => {
    h = createHarness();
    await liveWith(sentence('a', 'Late translation comes now.'));
    h.setState('idle');
    await h.drain();
    h.captions.update('a', { translation: '迟到的翻译' });
    await h.drain();
    expect(sentencesRows().at(-1)).toEqual({ t: 'zh', id: 'a', text: '迟到的翻译' });
  });

  it('names two lectures begun in the same minute apart', async () => {
    h = createHarness();
    await liveWith(sentence('a', 'The first lecture speaks.'));
    h.setState('idle');
    h.captions.clear();
    await liveWith(sentence('b', 'The second lecture speaks.'));
    expect(h.vault.dirs()).toEqual([DIR, `${DIR} 2`]);
  });
});

describe('empty sessions', () => {
  it('discards a lecture begun for its audio when nothing was said before it went live', async () => {
    h = createHarness();
    h.setState('connecting');
    await h.writer.prepareAudio();
    expect(h.vault.dirs()).toEqual([DIR]);
    h.setState('idle');
    await h.drain();
    expect(h.vault.dirs()).toEqual([]);
    expect(h.logs).toContain('info record discarded: empty');
    expect(h.context.getState().lectureScope).toBeNull();
  });

  it('creates nothing when a session without speech never needed a lecture', async () => {
    h = createHarness();
    await liveWith();
    h.setState('idle');
    await h.drain();
    expect(h.vault.dirs()).toEqual([]);
  });

  it('skips saving without a vault and says so in the log', async () => {
    h = createHarness({ vault: null });
    await liveWith(sentence('a', 'Nowhere to go today.'));
    expect(h.vault.host.commands()).not.toContain('lecture_open');
    expect(h.logs).toContain('warn record skipped: no vault');
  });
});

describe('recording the audio', () => {
  it('starts the recording in the lecture directory and stops it at the end', async () => {
    h = createHarness();
    h.settings.saveAudio = true;
    h.settings.saveFormat = 'wav';
    h.setState('connecting');
    await h.writer.prepareAudio();
    const start = h.vault.host.calls.find((call) => call.command === 'lecture_audio_start');
    expect(start?.args).toMatchObject({ vault: h.vault.vault, dir: DIR, format: 'wav' });
    h.setState('live');
    h.captions.commit(sentence('a', 'Recorded with audio now.'));
    h.setState('idle');
    await h.drain();
    expect(h.vault.host.commands().filter((name) => name.startsWith('lecture_audio'))).toEqual(['lecture_audio_start', 'lecture_audio_stop']);
  });

  it('reports a failing recording once and goes on saving captions', async () => {
    h = createHarness();
    h.settings.saveAudio = true;
    h.setState('connecting');
    await h.writer.prepareAudio();
    const channel = h.vault.host.channels.at(-1);
    channel?.push('lecture.audio_failed');
    channel?.push('lecture.audio_failed');
    h.setState('live');
    h.captions.commit(sentence('a', 'Captions keep going on.'));
    await h.drain();
    expect(h.reports).toEqual(['lecture.audio_failed']);
    expect(h.logs).toContain('warn record audio failed: lecture.audio_failed');
    expect(sentencesRows()).toHaveLength(1);
  });
});

describe('faults: rows wait in the backlog and nothing committed is lost', () => {
  const holds = [
    { name: 'a transcript held by another program', error: 'lecture.busy: permission denied', notice: 'lecture.busy' },
    { name: 'a full disk', error: 'lecture.write_failed: no space left on device', notice: 'lecture.write_failed' },
  ];

  it.each(holds)('$name for two minutes: rows go in afterwards, in order, the notice once', async ({ error, notice }) => {
    h = createHarness();
    await liveWith(sentence('s0', 'Before the trouble began.'));
    h.vault.fault('sentences.jsonl', error);
    h.vault.fault('transcript.md', error);
    for (let i = 1; i <= 8; i += 1) {
      h.captions.commit(sentence(`s${i}`, `Sentence number ${i} here.`));
      await h.advance(15_000);
    }
    expect(sentencesRows().map((row) => row['id'])).toEqual(['s0']);
    h.vault.fault('sentences.jsonl', null);
    h.vault.fault('transcript.md', null);
    await h.advance(30_000);
    expect(sentencesRows().map((row) => row['id'])).toEqual(['s0', 's1', 's2', 's3', 's4', 's5', 's6', 's7', 's8']);
    expect(h.reports).toEqual([notice]);
    expect(h.vault.file(DIR, 'transcript.md')).toContain('Sentence number 8 here.');
  });

  it('shows the busy notice at the fourth busy failure in a row, not before', async () => {
    h = createHarness();
    await liveWith(sentence('a', 'Busy file ahead of us.'));
    h.vault.fault('sentences.jsonl', 'lecture.busy');
    h.captions.commit(sentence('b', 'Held back by the lock.'));
    await h.drain();
    await h.advance(30_000);
    await h.advance(30_000);
    expect(h.reports).toEqual([]);
    await h.advance(30_000);
    expect(h.reports).toEqual(['lecture.busy']);
    expect(h.logs).toContain('warn record write busy: count=4');
  });

  it('keeps rows for a lecture directory removed during the session until it is back', async () => {
    h = createHarness();
    await liveWith(sentence('a', 'The folder is still here.'));
    const saved = new Map(h.vault.files(DIR));
    h.vault.removeDir(DIR);
    h.captions.commit(sentence('b', 'The folder has gone away.'));
    await h.advance(30_000);
    await h.advance(30_000);
    expect(h.reports).toEqual(['lecture.moved']);
    for (const [name, content] of saved) h.vault.put(DIR, name, content);
    await h.advance(30_000);
    expect(sentencesRows().map((row) => row['id'])).toEqual(['a', 'b']);
  });

  it('keeps retrying after the end until the file takes the rows', async () => {
    h = createHarness();
    await liveWith(sentence('a', 'Stop while the file is held.'));
    h.vault.fault('sentences.jsonl', 'lecture.busy');
    h.captions.commit(sentence('b', 'Written after the stop.'));
    h.setState('idle');
    await h.advance(5_000 * 12 + 30_000 * 2);
    h.vault.fault('sentences.jsonl', null);
    await h.advance(30_000);
    expect(sentencesRows().map((row) => row['id'])).toEqual(['a', 'b']);
  });

  it('stops saving a lecture whose writes the host will never take, and says so once', async () => {
    h = createHarness();
    await liveWith(sentence('a', 'Too large to ever fit.'));
    h.vault.fault('sentences.jsonl', 'lecture.too_large');
    h.captions.commit(sentence('b', 'Refused for good now.'));
    await h.drain();
    h.captions.commit(sentence('c', 'Not even tried again.'));
    await h.advance(60_000);
    expect(h.reports).toEqual(['lecture.too_large']);
    expect(h.logs).toContain('warn record failed: lecture.too_large');
    const appends = h.vault.host.calls.filter((call) => call.command === 'lecture_append' && call.args['file'] === 'sentences.jsonl');
    expect(appends).toHaveLength(2);
  });
});

describe('continuing a saved lecture', () => {
  async function savedLecture(): Promise<void> {
    await liveWith(sentence('a', 'Said before the break.', { translation: '休息前' }));
    h.captions.update('a', { bookmarked: true, note: 'n' });
    h.setState('idle');
    await h.drain();
    h.captions.clear();
  }

  it('appends one gap row covering the time since it ended, only once the session goes live', async () => {
    h = createHarness();
    await savedLecture();
    await h.advance(60_000);
    const prepared = await h.writer.prepareContinue(DIR);
    expect(prepared.ok).toBe(true);
    if (!prepared.ok) return;
    expect(prepared.value.saved.lines.map((line) => [line.id, line.translation, line.note])).toEqual([['a', '休息前', 'n']]);
    expect(prepared.value.gap.gap).toEqual({ fromMs: 0, toMs: 59_000 });
    h.setState('connecting');
    await h.writer.prepareAudio();
    expect(h.writer.continuing()).toBe(true);
    expect(sentencesRows().filter((row) => row['t'] === 'gap')).toEqual([]);
    h.captions.commit(prepared.value.saved.lines[0] ?? sentence('x', ''));
    h.captions.commit(prepared.value.gap);
    h.setState('live');
    h.captions.commit(sentence('b', 'Said after the break.'));
    await h.drain();
    expect(sentencesRows().map((row) => `${String(row['t'])}:${String(row['id'])}`)).toEqual(['s:a', 'zh:a', 'gap:' + prepared.value.gap.id, 's:b']);
    expect(h.vault.dirs()).toEqual([DIR]);
  });

  it('writes nothing for a continuation that never went live', async () => {
    h = createHarness();
    await savedLecture();
    const before = new Map(h.vault.files(DIR));
    await h.writer.prepareContinue(DIR);
    h.setState('connecting');
    await h.writer.prepareAudio();
    h.setState('idle');
    await h.drain();
    expect(h.vault.files(DIR)).toEqual(before);
  });

  it('refuses an unreadable lecture and leaves its files alone', async () => {
    h = createHarness();
    h.vault.put(DIR, 'lecture.json', '{"version": 2}');
    const result = await h.writer.prepareContinue(DIR);
    expect(result).toEqual({ ok: false, code: 'lecture.bad_file' });
    expect(h.vault.file(DIR, 'lecture.json')).toBe('{"version": 2}');
  });

  it('refuses while rows of that lecture still wait for a held file', async () => {
    h = createHarness();
    await liveWith(sentence('a', 'Held when continuing it.'));
    h.vault.fault('sentences.jsonl', 'lecture.busy');
    h.captions.commit(sentence('b', 'Still waiting in memory.'));
    h.setState('idle');
    await h.drain();
    expect(await h.writer.prepareContinue(DIR)).toEqual({ ok: false, code: 'lecture.busy' });
  });
});
