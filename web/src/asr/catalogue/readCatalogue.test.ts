import { describe, expect, it } from 'vitest';
import { BUILTIN_MODEL_DEFAULTS } from './modelDefaults';
import { mergeCatalogue, readCatalogue } from './readCatalogue';

describe('readCatalogue', () => {
  it.each<{ name: string; value: unknown; expected: unknown }>([
    { name: 'not an object', value: [1], expected: null },
    { name: 'only empty maps', value: { version: 'v', asr: {}, asrModels: {} }, expected: null },
    {
      name: 'keeps valid entries and drops the rest',
      value: {
        version: 'x'.repeat(50),
        asr: { soniox: 'stt-rt-v7', Deepgram: 'nova-4', 'bad id': 'm', openai: 'has blank', groq: '' },
        asrModels: { deepgram: ['nova-4', 'nova-4', 'nova 3', 7, 'nova-3'], tencent: [] },
        llmModels: 'none',
      },
      expected: {
        version: 'x'.repeat(40),
        asr: { soniox: 'stt-rt-v7' },
        asrModels: { deepgram: ['nova-4', 'nova-3'] },
        llmModels: {},
      },
    },
    { name: 'a model name of 101 characters', value: { asr: { soniox: 'm'.repeat(101) } }, expected: null },
    { name: '__proto__ as a provider', value: JSON.parse('{"asr":{"__proto__":"x","soniox":"y"}}'), expected: { asr: { soniox: 'y' }, asrModels: {}, llmModels: {} } },
  ])('$name', ({ value, expected }) => {
    expect(readCatalogue(value)).toEqual(expected);
  });

  it('reads at most 60 keys and 20 names per list', () => {
    const asr = Object.fromEntries(Array.from({ length: 70 }, (_, i) => [`p${i}`, 'm']));
    const list = Array.from({ length: 30 }, (_, i) => `m${i}`);
    const update = readCatalogue({ asr, asrModels: { soniox: list } });
    expect(Object.keys(update?.asr ?? {})).toHaveLength(60);
    expect(update?.asrModels['soniox']).toEqual(list.slice(0, 20));
  });

  it('merges key by key over the built-in record', () => {
    const merged = mergeCatalogue(readCatalogue({ version: '2027-01-01', asr: { soniox: 'stt-rt-v7' }, asrModels: { deepgram: ['nova-4'] } }));
    expect(merged.version).toBe('2027-01-01');
    expect(merged.asr).toEqual({ ...BUILTIN_MODEL_DEFAULTS.asr, soniox: 'stt-rt-v7' });
    expect(merged.asrModels['deepgram']).toEqual(['nova-4']);
    expect(merged.asrModels['soniox']).toEqual(['stt-rt-v6']);
    expect(merged.llmModels).toEqual(BUILTIN_MODEL_DEFAULTS.llmModels);
  });
});
