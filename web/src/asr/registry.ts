import { isBuiltinAsrProvider, type BuiltinAsrProviderId, type CustomAsrProtocol, type Settings } from '../state/settings';
import type { ProviderAdapter } from './adapter';
import { AsrError } from './asrError';
import type { ModelDefaults } from './catalogue/modelDefaults';
import { withConfiguredModel } from './configuredModel';
import type { AsrEnvironment } from './environment';
import { createAssemblyaiAdapter } from './providers/assemblyai/assemblyaiAdapter';
import { createCustomRealtimeAdapter, createOpenAiAdapter } from './providers/openai/openaiAdapter';
import { createCustomUploadAdapter, createGroqAdapter } from './providers/groq/groqAdapter';
import { createDashscopeAdapter } from './providers/dashscope/dashscopeAdapter';
import { createDeepgramAdapter } from './providers/deepgram/deepgramAdapter';
import { createElevenLabsAdapter } from './providers/elevenlabs/elevenlabsAdapter';
import { createGladiaAdapter } from './providers/gladia/gladiaAdapter';
import { createLocalAdapter } from './providers/local/localAdapter';
import { createSonioxAdapter } from './providers/soniox/sonioxAdapter';
import { createSpeechmaticsAdapter } from './providers/speechmatics/speechmaticsAdapter';
import { createTencentAdapter } from './providers/tencent/tencentAdapter';
import { createVolcengineAdapter } from './providers/volcengine/volcengineAdapter';
import { createXfyunAdapter } from './providers/xfyun/xfyunAdapter';

// Every recognition provider by id. Built-in providers each have their adapter;
// a custom provider of the settings speaks one of two OpenAI-style protocols at
// the base URL the user gave.

export type AdapterFactory = (env: AsrEnvironment) => ProviderAdapter;
/** Builds the adapter of a custom provider's protocol for its base URL. */
export type CustomAdapterFactory = (env: AsrEnvironment, baseUrl: string) => ProviderAdapter;

export interface AdapterFactories {
  readonly builtin: Readonly<Partial<Record<BuiltinAsrProviderId, AdapterFactory>>>;
  readonly custom: Readonly<Partial<Record<CustomAsrProtocol, CustomAdapterFactory>>>;
}

/**
 * The adapters built so far. Each provider's adapter registers here under its id;
 * "openai" and "groq" are the same factories that serve the custom protocols.
 */
export const ADAPTER_FACTORIES: AdapterFactories = {
  builtin: {
    soniox: createSonioxAdapter,
    deepgram: createDeepgramAdapter,
    tencent: createTencentAdapter,
    xfyun: createXfyunAdapter,
    dashscope: createDashscopeAdapter,
    volcengine: createVolcengineAdapter,
    assemblyai: createAssemblyaiAdapter,
    speechmatics: createSpeechmaticsAdapter,
    gladia: createGladiaAdapter,
    openai: createOpenAiAdapter,
    elevenlabs: createElevenLabsAdapter,
    groq: createGroqAdapter,
    local: createLocalAdapter,
  },
  custom: {
    'openai-realtime': createCustomRealtimeAdapter,
    'openai-file': createCustomUploadAdapter,
  },
};

const FALLBACK_PROVIDER: BuiltinAsrProviderId = 'soniox';

export interface ProviderChoice {
  /** The provider id of the settings (built-in or custom). */
  readonly id: string;
  readonly customProviders: Settings['asrProviders'];
  /** The model to use when the caller names none (see `configuredModel`). */
  readonly model?: string;
}

/** The adapter for a provider id, wrapped so that the configured model applies. */
export function adapterFor(env: AsrEnvironment, choice: ProviderChoice, factories: AdapterFactories = ADAPTER_FACTORIES): ProviderAdapter {
  return withConfiguredModel(bareAdapter(env, choice, factories), choice.model);
}

function bareAdapter(env: AsrEnvironment, choice: ProviderChoice, factories: AdapterFactories): ProviderAdapter {
  const custom = choice.customProviders.find((entry) => entry.id === choice.id);
  if (custom !== undefined) {
    const factory = factories.custom[custom.protocol];
    return factory === undefined ? unavailableAdapter(custom.id) : factory(env, custom.baseUrl);
  }
  const id = isBuiltinAsrProvider(choice.id) ? choice.id : FALLBACK_PROVIDER;
  const factory = factories.builtin[id];
  return factory === undefined ? unavailableAdapter(id) : factory(env);
}

/**
 * The model a provider runs with: own-key mode takes the settings' choice, else
 * the catalogue's default; a custom provider its own model; service mode none
 * (the gateway decides).
 */
export function configuredModel(settings: Settings, catalogue: ModelDefaults, id: string): string | undefined {
  if (settings.official.mode === 'vorn' && settings.official.username !== null) return undefined;
  const custom = settings.asrProviders.find((entry) => entry.id === id);
  if (custom !== undefined) return custom.model === '' ? undefined : custom.model;
  return settings.asr.models[id] ?? catalogue.asr[id];
}

/** A provider whose adapter is not part of this build: connecting fails plainly. */
function unavailableAdapter(id: string): ProviderAdapter {
  return {
    id,
    capabilities: () => ({
      streaming: false,
      builtInTranslation: false,
      keyterms: false,
      ephemeralToken: false,
      partials: false,
      endpointing: false,
      speakerDiarization: false,
      languages: ['en'],
    }),
    connect: () => Promise.reject(new AsrError('unsupported', { detail: `provider ${id}` })),
  };
}
