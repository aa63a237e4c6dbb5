import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, normalizeSettings, type Settings } from '../state/settings';
import type { ConnectOptions, ProviderAdapter } from './adapter';
import { BUILTIN_MODEL_DEFAULTS } from './catalogue/modelDefaults';
import { adapterFor, configuredModel, type AdapterFactories } from './registry';
import { nodeEnvironment } from './testing/nodeEnvironment';

/** An adapter that records the options and models it is asked about. */
function recorder(id: string, log: string[]): ProviderAdapter {
  return {
    id,
    capabilities: (model) => {
      log.push(`${id} capabilities ${model}`);
      return DEFAULT_CAPABILITIES;
    },
    connect: (_auth, options: ConnectOptions) => {
      log.push(`${id} connect ${options.model}`);
      return Promise.reject(new Error('not in this test'));
    },
  };
}
const DEFAULT_CAPABILITIES = { streaming: true, builtInTranslation: false, keyterms: false, ephemeralToken: false, partials: true, endpointing: true, speakerDiarization: false, languages: ['en'] };

const env = nodeEnvironment();
const custom = [
  { id: 'campus', name: 'Campus', protocol: 'openai-realtime', baseUrl: 'https://asr.campus.edu/v1', model: 'rt-1' },
  { id: 'lab', name: 'Lab', protocol: 'openai-file', baseUrl: 'http://localhost:9000/v1', model: '' },
] as const;

function factories(log: string[]): AdapterFactories {
  return {
    builtin: { soniox: () => recorder('soniox', log), deepgram: () => recorder('deepgram', log) },
    custom: {
      'openai-realtime': (_env, baseUrl) => recorder(`realtime@${baseUrl}`, log),
      'openai-file': (_env, baseUrl) => recorder(`upload@${baseUrl}`, log),
    },
  };
}

describe('adapterFor', () => {
  it.each([
    ['deepgram', 'deepgram'],
    ['soniox', 'soniox'],
    ['whisperx', 'soniox'],
    ['campus', 'realtime@https://asr.campus.edu/v1'],
    ['lab', 'upload@http://localhost:9000/v1'],
  ])('%s is served by %s', (id, expected) => {
    expect(adapterFor(env, { id, customProviders: custom }, factories([])).id).toBe(expected);
  });

  it('a provider whose adapter is not in this build fails to connect as unsupported', async () => {
    const adapter = adapterFor(env, { id: 'gladia', customProviders: [] }, factories([]));
    await expect(adapter.connect({ kind: 'apiKey', key: 'k' }, { language: 'en', sampleRate: 16000, speakers: false })).rejects.toMatchObject({ code: 'unsupported' });
  });

  it('passes the configured model unless the caller names one', async () => {
    const log: string[] = [];
    const adapter = adapterFor(env, { id: 'deepgram', customProviders: [], model: 'nova-2' }, factories(log));
    const options = { language: 'en', sampleRate: 16000, speakers: false };
    adapter.capabilities();
    adapter.capabilities('nova-3');
    await adapter.connect({ kind: 'apiKey', key: 'k' }, options).catch(() => undefined);
    await adapter.connect({ kind: 'apiKey', key: 'k' }, { ...options, model: 'flux' }).catch(() => undefined);
    expect(log).toEqual(['deepgram capabilities nova-2', 'deepgram capabilities nova-3', 'deepgram connect nova-2', 'deepgram connect flux']);
  });

  it('the real registry serves Soniox and Deepgram', () => {
    expect(adapterFor(env, { id: 'soniox', customProviders: [] }).id).toBe('soniox');
    expect(adapterFor(env, { id: 'deepgram', customProviders: [] }).id).toBe('deepgram');
  });

  it.each([
    ['openai', 'openai'],
    ['elevenlabs', 'elevenlabs'],
    ['groq', 'groq'],
    ['campus', 'openai-realtime'],
    ['lab', 'openai-file'],
  ])('the real registry serves %s with the %s adapter', (id, expected) => {
    expect(adapterFor(env, { id, customProviders: custom }).id).toBe(expected);
  });
});

describe('configuredModel', () => {
  const settings = (patch: unknown): Settings => normalizeSettings({ ...DEFAULT_SETTINGS, ...(patch as object) });
  it.each<{ name: string; patch: unknown; id: string; expected: string | undefined }>([
    { name: 'the catalogue default', patch: {}, id: 'deepgram', expected: 'nova-3' },
    { name: 'the model chosen in settings', patch: { asr: { models: { deepgram: 'nova-2' } } }, id: 'deepgram', expected: 'nova-2' },
    { name: 'no default: the adapter decides', patch: {}, id: 'gladia', expected: undefined },
    { name: 'a custom provider its own model', patch: { asrProviders: custom }, id: 'campus', expected: 'rt-1' },
    { name: 'a custom provider without a model', patch: { asrProviders: custom }, id: 'lab', expected: undefined },
    { name: 'service mode: none', patch: { official: { mode: 'vorn', username: 'ada' }, asr: { models: { deepgram: 'nova-2' } } }, id: 'deepgram', expected: undefined },
  ])('$name', ({ patch, id, expected }) => {
    expect(configuredModel(settings(patch), BUILTIN_MODEL_DEFAULTS, id)).toBe(expected);
  });
});
