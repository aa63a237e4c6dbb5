import { describe, expect, it } from 'vitest';
import { languageFromQuery, translate } from '.';
import { zhCN } from './zh-CN';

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
    expect(translate({}, 'vault.nothing' as 'vault.error.unknown')).toBe('vault.nothing');
    expect(translate({}, 'vault.setup' as 'vault.error.unknown')).toBe('vault.setup');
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
