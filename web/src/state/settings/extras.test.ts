import { describe, expect, it } from 'vitest';
import { applyPatch, extraKeys, isCredentialKey, withExtras } from './extras';

describe('isCredentialKey', () => {
  it.each([
    ['apiKey', true],
    ['key', true],
    ['KEY', true],
    ['hotkey', true],
    ['token', true],
    ['refreshToken', true],
    ['clientSecret', true],
    ['password', true],
    ['PASSWD', true],
    ['credentials', true],
    ['keys', false],
    ['keyterms', false],
    ['monkeys', false],
    ['theme', false],
  ])('%s -> %s', (key, expected) => {
    expect(isCredentialKey(key)).toBe(expected);
  });
});

describe('extraKeys', () => {
  it('finds nothing in a record this version wrote', () => {
    expect(extraKeys({ schema: 1, theme: 'graphite-light', audio: { source: 'system' } })).toEqual({});
  });

  it('keeps unknown keys at the top and inside known sections', () => {
    const stored = {
      schema: 1,
      cloudSync: { enabled: true },
      audio: { source: 'mic', noiseGate: -40 },
      live: { mergeGapHours: 2 },
    };
    expect(extraKeys(stored)).toEqual({ cloudSync: { enabled: true }, audio: { noiseGate: -40 }, live: { mergeGapHours: 2 } });
  });

  it('drops credential-like keys, also deep inside kept values', () => {
    const stored = JSON.parse(`{
      "apiKey": "sk-1", "token": "t", "key": "k",
      "sync": { "url": "https://s.example.org", "accessToken": "t", "nested": [{ "password": "p", "user": "u" }] },
      "translate": { "secretKey": "s", "style": "formal" },
      "__proto__": { "polluted": true }
    }`) as Record<string, unknown>;
    const extras = extraKeys(stored);
    expect(extras).toEqual({
      sync: { url: 'https://s.example.org', nested: [{ user: 'u' }] },
      translate: { style: 'formal' },
    });
    expect(({} as Record<string, unknown>)['polluted']).toBeUndefined();
  });

  it('treats model maps as values, so entries removed on purpose do not come back', () => {
    expect(extraKeys({ translate: { models: { kimi: 'k2', nope: 'x' } } })).toEqual({});
  });

  it('ignores a section stored as something other than an object', () => {
    expect(extraKeys({ audio: 'loud', hotkeys: [1] })).toEqual({});
  });
});

describe('withExtras', () => {
  it('adds missing keys, merges shared objects and lets the record win', () => {
    const record = { theme: 'graphite-light', audio: { source: 'mic' }, live: 3 };
    const extras = { cloudSync: { on: true }, audio: { source: 'system', gate: 1 }, live: { mergeGapHours: 2 } };
    expect(withExtras(record, extras)).toEqual({
      theme: 'graphite-light',
      audio: { source: 'mic', gate: 1 },
      live: 3,
      cloudSync: { on: true },
    });
  });
});

describe('applyPatch', () => {
  it.each([
    ['merges objects key by key', { a: { b: 1, c: 2 } }, { a: { c: 3 } }, { a: { b: 1, c: 3 } }],
    ['replaces lists', { l: [1, 2] }, { l: [3] }, { l: [3] }],
    ['replaces an object by a value', { a: { b: 1 } }, { a: null }, { a: null }],
    ['replaces a value by an object', { a: 1 }, { a: { b: 1 } }, { a: { b: 1 } }],
    ['skips undefined', { a: 1 }, { a: undefined }, { a: 1 }],
    ['adds new keys', { a: 1 }, { b: 2 }, { a: 1, b: 2 }],
  ])('%s', (_name, base, patch, expected) => {
    expect(applyPatch(base, patch)).toEqual(expected);
  });

  it('does not change the base record', () => {
    const base = { a: { b: 1 } };
    applyPatch(base, { a: { b: 2 } });
    expect(base).toEqual({ a: { b: 1 } });
  });
});
