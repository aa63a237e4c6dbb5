import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, normalizeSettings, type SettingsPatch } from '../../state/settings';
import { createSessionLink, type SessionLinkState } from '../../state/stores/session';
import { clockMs, formatClock } from './api';
import { mergeCandidate, readSummaries, type LectureSummary } from './mergeCandidate';
import { buildConnectOptions, EMPTY_SCOPE, type RecognitionScope } from './connectOptions';
import { nextClock, STOPPED_CLOCK } from './recordingClock';
import { FULL_CAPABILITIES } from './testing/controllerHarness';
import { inTargetLanguage } from './targetLanguage';

describe('whether a line is already in the target language', () => {
  it.each([
    ['这是一段中文讲课内容', null, 'zh', true],
    ['今日は日本語の授業です', null, 'zh', false],
    ['Fourier transform definition 的定义。', null, 'zh', true],
    ['Fourier transform definition 的定义', null, 'zh', false],
    ['This is plain English speech', null, 'en', true],
    ['这是中文', null, 'en', false],
    ['今日は日本語の授業です', null, 'ja', true],
    ['오늘은 한국어 수업입니다', null, 'ko', true],
    ['anything at all', 'zh-CN', 'zh', true],
    ['anything at all', 'cmn', 'zh', true],
    ['中文字', 'ja', 'zh', false],
    ['全部都是汉字', 'xx', 'zh', true],
    ['Hello there', 'de', 'en', false],
    ['Hello there', 'eng', 'en', true],
    ['hello', 'english', 'en', false],
    ['', null, 'zh', false],
  ] as const)('%j (reported %s) in %s: %s', (text, reported, target, expected) => {
    expect(inTargetLanguage(text, reported, target)).toBe(expected);
  });
});

describe('the recording clock', () => {
  it.each([
    [0, '0:00'],
    [59_999, '0:59'],
    [61_000, '1:01'],
    [3_599_000, '59:59'],
    [3_600_000, '1:00:00'],
    [3_725_000, '1:02:05'],
  ])('%i ms reads %s', (ms, text) => {
    expect(formatClock(ms)).toBe(text);
  });

  it('runs while live or reconnecting, stands still while paused or stopping, and restarts at zero', () => {
    const base = createSessionLink().getState();
    const steps: Array<[Partial<SessionLinkState>, number, number]> = [
      [{ state: 'connecting' }, 0, 0],
      [{ state: 'live' }, 1000, 0],
      [{ state: 'reconnecting' }, 3000, 2000],
      [{ state: 'paused' }, 4000, 3000],
      [{ state: 'live' }, 10_000, 3000],
      [{ state: 'live', stopping: true }, 11_000, 4000],
      [{ state: 'idle', stopping: false }, 12_000, 4000],
      [{ state: 'connecting' }, 13_000, 0],
    ];
    let clock = STOPPED_CLOCK;
    let previous = base;
    for (const [patch, now, expected] of steps) {
      const next = { ...base, ...patch };
      clock = nextClock(clock, next, previous, now);
      previous = next;
      expect(clockMs(clock, now), `${JSON.stringify(patch)} at ${now}`).toBe(expected);
    }
  });

  it('keeps the time across the restart of a source switch', () => {
    const base = createSessionLink().getState();
    const live = { ...base, state: 'live' as const };
    let clock = nextClock(STOPPED_CLOCK, live, base, 0);
    clock = nextClock(clock, { ...base, state: 'idle', switchingSource: true }, live, 5000);
    clock = nextClock(clock, { ...base, state: 'paused', switchingSource: true }, { ...base, state: 'idle', switchingSource: true }, 6000);
    expect(clockMs(clock, 9000)).toBe(5000);
  });

  it('times an unplanned reconnect only', () => {
    const base = createSessionLink().getState();
    const live = { ...base, state: 'live' as const };
    expect(nextClock(STOPPED_CLOCK, { ...live, state: 'reconnecting' }, live, 100).reconnectSince).toBe(100);
    expect(nextClock(STOPPED_CLOCK, { ...live, state: 'reconnecting', reconnectPlanned: true }, live, 100).reconnectSince).toBeNull();
  });
});

describe('the connection options', () => {
  const scope: RecognitionScope = { title: 'Lecture 3', topic: 'Signals', keyterms: [], glossary: [{ source: 'Fourier', target: '傅里叶' }] };
  const options = (patch: SettingsPatch, overrides: Partial<Parameters<typeof buildConnectOptions>[0]> = {}) =>
    buildConnectOptions({
      settings: normalizeSettings({ ...DEFAULT_SETTINGS, ...patch }),
      capabilities: FULL_CAPABILITIES,
      scope,
      providerTarget: null,
      termHints: true,
      ...overrides,
    });

  it.each([
    ['en', ['en']],
    ['zh', ['zh', 'en']],
    ['ja', ['ja', 'en']],
    ['auto', ['en', 'zh', 'ja', 'ko']],
  ] as const)('spoken %s hints %j', (spoken, hints) => {
    expect(options({ asr: { spoken } }).languageHints).toEqual(hints);
  });

  it('sends the topic, the glossary terms as key terms and, for Chinese, the term pairs', () => {
    expect(options({ translate: { target: 'zh' } as never })).toMatchObject({
      language: 'en',
      sampleRate: 16000,
      keyterms: ['Fourier'],
      context: { topic: 'Lecture 3 · Signals', translationTerms: [{ source: 'Fourier', target: '傅里叶' }] },
    });
  });

  it.each([
    ['no term hints', { termHints: false }, { keyterms: undefined, topic: 'Lecture 3 · Signals' }],
    ['an empty scope', { scope: EMPTY_SCOPE }, { keyterms: undefined, topic: undefined }],
  ])('with %s', (_name, overrides, expected) => {
    const built = options({}, overrides);
    expect(built.keyterms).toEqual(expected.keyterms);
    expect(built.context?.topic).toEqual(expected.topic);
  });

  it('asks for speakers only when the setting is on and the provider separates them, and for the target only with provider translation', () => {
    expect(options({}).speakers).toBe(true);
    expect(options({ live: { speakers: false } }).speakers).toBe(false);
    expect(options({}, { capabilities: { ...FULL_CAPABILITIES, speakerDiarization: false } }).speakers).toBe(false);
    expect(options({}).targetLanguage).toBeUndefined();
    expect(options({}, { providerTarget: 'zh' }).targetLanguage).toBe('zh');
  });
});

describe('the recent lecture a start merges into', () => {
  const now = new Date(2024, 2, 5, 11, 0).getTime();
  const at = (hour: number, minute: number, day = 5) => new Date(2024, 2, day, hour, minute).getTime();
  const lecture = (dir: string, patch: Partial<LectureSummary> = {}): LectureSummary => ({
    dir,
    title: dir,
    folder: 'Signals',
    startedAt: at(9, 30),
    endedAt: at(10, 40),
    ...patch,
  });

  it.each([
    ['ended 20 min ago', [lecture('a')], 'a'],
    ['the latest of two', [lecture('a'), lecture('b', { endedAt: at(10, 50) })], 'b'],
    ['another course', [lecture('a', { folder: 'Maths' })], null],
    ['a media import', [lecture('a', { media: true })], null],
    ['ended 30 min ago', [lecture('a', { endedAt: at(10, 30) })], null],
    ['not ended', [lecture('a', { endedAt: null })], null],
    ['ending in the future', [lecture('a', { endedAt: at(11, 5) })], null],
    ['started yesterday', [lecture('a', { startedAt: at(23, 50, 4) })], null],
  ] as const)('%s → %s', (_name, lectures, expected) => {
    expect(mergeCandidate(lectures, 'Signals', now, 30)?.dir ?? null).toBe(expected);
  });

  it('never merges across midnight', () => {
    const justAfterMidnight = new Date(2024, 2, 6, 0, 10).getTime();
    expect(mergeCandidate([lecture('a', { startedAt: at(23, 0), endedAt: at(23, 55) })], 'Signals', justAfterMidnight, 30)).toBeNull();
  });

  it('reads only well-formed summaries from the listing', () => {
    expect(readSummaries([lecture('a'), { dir: 3 }, null, 'x']).map((entry) => entry.dir)).toEqual(['a']);
  });
});
