import { afterEach, describe, expect, expectTypeOf, it, vi } from 'vitest';
import {
  formatDuration,
  getLanguage,
  languageFromQuery,
  setLanguage,
  subscribeLanguage,
  t,
  translate,
  tStored,
  type TextKey,
} from '.';
import { enUS } from './en-US';
import { fillParams } from './lookup';
import { zhCN } from './zh-CN';

afterEach(() => setLanguage('zh-CN'));

describe('translate', () => {
  const partial = { vault: { setup: { title: 'Title in test' }, error: {} } };

  it.each([
    ['vault.setup.title', 'Title in test'],
    ['vault.setup.pick', zhCN.vault.setup.pick],
    ['vault.error.is_root', zhCN.vault.error.is_root],
  ] as const)('%s', (key, expected) => {
    expect(translate(partial, key)).toBe(expected);
  });

  it('falls back to zh-CN from an empty dictionary and to the key for an unknown one', () => {
    expect(translate({}, 'vault.error.unknown')).toBe(zhCN.vault.error.unknown);
    // Keys come from outside the type system when they are built from error codes.
    expect(translate({}, 'vault.nothing' as TextKey)).toBe('vault.nothing');
    expect(translate({}, 'vault.setup' as TextKey)).toBe('vault.setup');
    expect(translate({}, 'vault.setup.title.more' as TextKey)).toBe('vault.setup.title.more');
    expect(translate({}, 'toString' as TextKey)).toBe('toString');
  });

  it('fills parameters in the fallback text too', () => {
    expect(translate({}, 'settings.issue.corrupt', { file: 'x.json' })).toBe(
      zhCN.settings.issue.corrupt.replace('{file}', 'x.json'),
    );
  });
});

describe('fillParams', () => {
  it.each([
    ['{n} {n|day|days}', { n: 1 }, '1 day'],
    ['{n} {n|day|days}', { n: 2 }, '2 days'],
    ['{n} {n|day|days}', { n: 0 }, '0 days'],
    ['{n} {n|day|days}', { n: '1' }, '1 day'],
    ['{n} {n|day|days}', { n: 1.5 }, '1.5 days'],
    ['{d} {d|day|days} {h} hr', { d: 1, h: 3 }, '1 day 3 hr'],
    ['Backed up as {file}', { file: '{code}' }, 'Backed up as {code}'],
    ['{a} and {b}', { a: 'A' }, 'A and {b}'],
    ['{n|day|days}', {}, '{n|day|days}'],
    ['{a}{a}', { a: 0 }, '00'],
    ['no placeholders', { a: 1 }, 'no placeholders'],
  ])('%j with %j', (text, params, expected) => {
    expect(fillParams(text, params)).toBe(expected);
  });

  it('leaves a text alone without parameters', () => {
    expect(fillParams('{n} {n|day|days}')).toBe('{n} {n|day|days}');
  });
});

describe('interface language', () => {
  it('looks up the active language and falls back to zh-CN for a key en-US lacks', () => {
    setLanguage('en-US');
    expect(t('vault.setup.title')).toBe('Choose a project folder');
    // en-US may leave keys out; nothing in it may shadow a group of zh-CN with a text.
    const zhOnly = 'settings.general.language';
    const withoutKey = { ...enUS, settings: { ...enUS.settings, general: {} } };
    expect(translate(withoutKey, zhOnly)).toBe(zhCN.settings.general.language);
  });

  it('keeps stored names in zh-CN whatever the interface language, and shows them translated', () => {
    setLanguage('en-US');
    expect([tStored('mediaImport.folder'), tStored('knowledge.recent')]).toEqual(['音视频转写', '最近']);
    expect([t('mediaImport.folder'), t('knowledge.recent')]).toEqual(['Media Transcripts', 'Recent']);
    // Only names stored on disk have a stored form; any other key fails the type check.
    expectTypeOf(tStored).parameter(0).toEqualTypeOf<'mediaImport.folder' | 'knowledge.recent'>();
  });

  it('notifies subscribers only on a real switch to a known language', () => {
    const heard = vi.fn();
    const stop = subscribeLanguage(heard);
    setLanguage('zh-CN');
    setLanguage('fr-FR');
    setLanguage('en-US');
    setLanguage('en-US');
    stop();
    setLanguage('zh-CN');
    expect(heard.mock.calls).toEqual([['en-US']]);
    expect(getLanguage()).toBe('zh-CN');
  });

  it('has every en-US text also in zh-CN, so the fallback always exists', () => {
    const paths = (node: object, prefix = ''): string[] =>
      Object.entries(node).flatMap(([key, value]) =>
        typeof value === 'string' ? [`${prefix}${key}`] : paths(value as object, `${prefix}${key}.`),
      );
    const zhPaths = new Set(paths(zhCN));
    expect(paths(enUS).filter((path) => !zhPaths.has(path))).toEqual([]);
  });
});

describe('formatDuration', () => {
  const SEC = 1000;
  const MIN = 60 * SEC;
  const HR = 60 * MIN;
  const DAY = 24 * HR;

  it.each([
    [0, '1 sec'],
    [-5, '1 sec'],
    [Number.NaN, '1 sec'],
    [499, '1 sec'],
    [1_500, '2 sec'],
    [59 * SEC, '59 sec'],
    [59.6 * SEC, '1 min'],
    [60 * SEC, '1 min'],
    [61 * SEC, '1 min 1 sec'],
    [9 * MIN + 59 * SEC, '9 min 59 sec'],
    [10 * MIN + 30 * SEC, '10 min'],
    [59 * MIN + 59 * SEC, '59 min'],
    [HR, '1 hr'],
    [HR + 59 * SEC, '1 hr'],
    [2 * HR + 5 * MIN, '2 hr 5 min'],
    [DAY, '1 day'],
    [2 * DAY, '2 days'],
    [DAY + 3 * HR + 59 * MIN, '1 day 3 hr'],
    [3 * DAY + HR, '3 days 1 hr'],
  ])('%d ms in English', (ms, expected) => {
    setLanguage('en-US');
    expect(formatDuration(ms)).toBe(expected);
  });

  it.each([
    [45 * SEC, '45 秒'],
    [3 * MIN + 5 * SEC, '3 分 5 秒'],
    [2 * HR, '2 小时'],
    [2 * DAY, '2 天'],
  ])('%d ms in Chinese', (ms, expected) => {
    expect(formatDuration(ms)).toBe(expected);
  });
});

describe('languageFromQuery', () => {
  it.each([
    ['?lang=en-US', 'en-US'],
    ['?window=floating&lang=en-US', 'en-US'],
    ['?lang=zh-CN', 'zh-CN'],
    ['?lang=en', 'zh-CN'],
    ['?lang=EN-us', 'zh-CN'],
    ['', 'zh-CN'],
  ])('%j -> %s', (search, expected) => {
    expect(languageFromQuery(search)).toBe(expected);
  });
});
