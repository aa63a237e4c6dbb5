import { describe, expect, it } from 'vitest';
import { applyAppearance, type ReduceMotion } from '../state/settings';
import { reducesMotion } from './appearance';
import { BOOT_HINT_KEY, localDay, readBootHint, recordSplash, shouldShowSplash, syncBootHint, type BootHint } from './bootHint';

function memoryStorage(initial: string | null = null) {
  const items = new Map<string, string>();
  if (initial !== null) items.set(BOOT_HINT_KEY, initial);
  let writes = 0;
  return {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => {
      writes += 1;
      items.set(key, value);
    },
    stored: () => JSON.parse(items.get(BOOT_HINT_KEY) ?? 'null') as unknown,
    writes: () => writes,
  };
}

const DEFAULT_HINT: BootHint = { theme: 'graphite-dark', reduceMotion: 'system', splashDay: null, splashVersion: null };

describe('boot hint', () => {
  it.each([
    [null, DEFAULT_HINT],
    ['not json', DEFAULT_HINT],
    ['[1]', { ...DEFAULT_HINT }],
    ['"text"', DEFAULT_HINT],
    [
      '{"theme":"graphite-light","reduceMotion":"on","splashDay":"2025-03-01","splashVersion":"1.2.0"}',
      { theme: 'graphite-light', reduceMotion: 'on', splashDay: '2025-03-01', splashVersion: '1.2.0' },
    ],
    ['{"theme":"neon","reduceMotion":true,"splashDay":5}', DEFAULT_HINT],
    [`{"theme":"graphite-light","deep":${'['.repeat(50_000)}${']'.repeat(50_000)}}`, DEFAULT_HINT],
  ])('reads %j', (stored, expected) => {
    expect(readBootHint(memoryStorage(stored))).toEqual(expected);
  });

  it('survives a storage that refuses to be read or written', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
    };
    expect(readBootHint(broken)).toEqual(DEFAULT_HINT);
    expect(() => readBootHint({ getItem: () => '{', setItem: broken.setItem })).not.toThrow();
    expect(() => syncBootHint({ getItem: () => null, setItem: broken.setItem }, { theme: 'graphite-light', reduceMotion: 'on' })).not.toThrow();
  });

  it('is rewritten only when the loaded settings differ from it, keeping the splash fields', () => {
    const storage = memoryStorage('{"theme":"graphite-dark","reduceMotion":"system","splashDay":"2025-03-01"}');
    syncBootHint(storage, { theme: 'graphite-dark', reduceMotion: 'system' });
    expect(storage.writes()).toBe(0);
    syncBootHint(storage, { theme: 'graphite-light', reduceMotion: 'system' });
    expect(storage.stored()).toEqual({ theme: 'graphite-light', reduceMotion: 'system', splashDay: '2025-03-01', splashVersion: null });
  });

  it('records the day and version the splash was shown', () => {
    const storage = memoryStorage('{"theme":"graphite-light"}');
    recordSplash(storage, '2025-03-02', '0.4.0');
    expect(readBootHint(storage)).toEqual({ theme: 'graphite-light', reduceMotion: 'system', splashDay: '2025-03-02', splashVersion: '0.4.0' });
    recordSplash(storage, '2025-03-03', null);
    expect(readBootHint(storage).splashVersion).toBe('0.4.0');
  });
});

describe('splash', () => {
  it.each([
    [null, false, true],
    ['2025-03-01', false, true],
    ['2025-03-02', false, false],
    [null, true, false],
  ])('last shown %s, motion reduced %s: shows %s', (splashDay, reduced, expected) => {
    expect(shouldShowSplash({ ...DEFAULT_HINT, splashDay }, '2025-03-02', reduced)).toBe(expected);
  });

  it('uses the local calendar day', () => {
    expect(localDay(new Date(2025, 0, 5, 23, 59))).toBe('2025-01-05');
    expect(localDay(new Date(2025, 11, 31, 0, 0))).toBe('2025-12-31');
  });
});

describe('appearance', () => {
  it.each<[ReduceMotion, string | null]>([
    ['system', null],
    ['on', 'true'],
    ['off', 'false'],
  ])('reduce motion %s sets the attribute to %s', (reduceMotion, attribute) => {
    const attributes = new Map<string, string>([['data-reduce-motion', 'stale']]);
    applyAppearance(
      { setAttribute: (name, value) => void attributes.set(name, value), removeAttribute: (name) => void attributes.delete(name) },
      { theme: 'graphite-light', reduceMotion },
    );
    expect(attributes.get('data-theme')).toBe('graphite-light');
    expect(attributes.get('data-reduce-motion') ?? null).toBe(attribute);
  });

  it.each<[ReduceMotion, boolean, boolean]>([
    ['on', false, true],
    ['off', true, false],
    ['system', true, true],
    ['system', false, false],
  ])('%s with the system preferring reduced %s reduces: %s', (setting, system, expected) => {
    expect(reducesMotion(setting, system)).toBe(expected);
  });
});
