import type { AsrConnection, AuthRecord, Capabilities, ConnectOptions, ProviderAdapter } from '../../adapter';
import { networkError, protocolError } from '../../asrError';
import { parseApiKey } from '../../credentials';
import { serviceOrigin, underBaseUrl } from '../../endpoint';
import type { AsrEnvironment } from '../../environment';
import { uploadHints, uploadKeytermLimits } from '../openai/openaiHints';
import { UploadConnection } from './uploadConnection';

// Recognition by upload: speech is cut into sentences here and each one is sent as
// a WAV file to an OpenAI-compatible transcription endpoint (Groq, or a custom
// provider's base URL). Slower than a stream and without partials, but any such
// endpoint works.

export const GROQ_ORIGIN = 'https://api.groq.com';
const BASE_PATH = '/openai/v1';
const DEFAULT_MODEL = 'whisper-large-v3-turbo';

interface UploadService {
  readonly id: string;
  /** Read at every connect: the configured endpoint may change between sessions. */
  readonly baseUrl: () => string;
}

export function createGroqAdapter(env: AsrEnvironment): ProviderAdapter {
  return createUploadAdapter(env, { id: 'groq', baseUrl: () => `${serviceOrigin(env.endpoints(), 'groq', GROQ_ORIGIN).http}${BASE_PATH}` });
}

/** A custom provider of the settings with an OpenAI-compatible transcription endpoint at its base URL. */
export function createCustomUploadAdapter(env: AsrEnvironment, baseUrl: string): ProviderAdapter {
  return createUploadAdapter(env, { id: 'openai-file', baseUrl: () => baseUrl });
}

function createUploadAdapter(env: AsrEnvironment, service: UploadService): ProviderAdapter {
  return {
    id: service.id,
    capabilities,
    connect: (auth, options, signal) => connectUpload(env, service, auth, options, signal),
  };
}

function capabilities(model: string | undefined): Capabilities {
  const limits = uploadKeytermLimits(model ?? DEFAULT_MODEL);
  return {
    streaming: false,
    builtInTranslation: false,
    keyterms: limits !== null,
    ...(limits === null ? {} : { keytermLimits: limits }),
    ephemeralToken: false,
    partials: false,
    endpointing: true,
    speakerDiarization: false,
    languages: ['en'],
  };
}

function connectUpload(env: AsrEnvironment, service: UploadService, auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const key = parseApiKey(auth.kind === 'apiKey' ? auth.key : auth.token);
  if (!key.ok) return Promise.reject(key.error);
  if (signal?.aborted === true) return Promise.reject(networkError('aborted'));
  const url = underBaseUrl(service.baseUrl(), '/audio/transcriptions');
  if (url === null) return Promise.reject(protocolError('base url'));
  return Promise.resolve(
    new UploadConnection({ env, url: url.toString(), key: key.value, fields: uploadFields(options), sampleRate: options.sampleRate }),
  );
}

/** The form fields beside the file, the same for every segment. */
export function uploadFields(options: ConnectOptions): Record<string, string> {
  const model = options.model ?? DEFAULT_MODEL;
  const { prompt } = uploadHints(model, options);
  const fields: Record<string, string> = { model, language: options.language, response_format: 'json', ...(prompt === undefined ? {} : { prompt }) };
  for (const [name, value] of Object.entries(options.extra ?? {})) fields[name] = String(value);
  return fields;
}
