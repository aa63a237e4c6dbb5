import type { AsrConnection, AuthRecord, Capabilities, ConnectOptions, ProviderAdapter } from '../../adapter';
import { networkError, protocolError } from '../../asrError';
import { parseApiKey, parseProtocolKey } from '../../credentials';
import { parseUrl, serviceOrigin, underBaseUrl } from '../../endpoint';
import type { AsrEnvironment } from '../../environment';
import { openProviderSocket, type SocketTarget } from '../../socket/providerSocket';
import { OpenAiConnection, SESSION_RATE } from './openaiConnection';
import { realtimeHints, realtimeKeytermLimits } from './openaiHints';

// OpenAI realtime transcription, and every service that speaks the same protocol
// at another base URL (Azure OpenAI, self-hosted). The key travels as a
// subprotocol, which is how a browser authenticates this socket; Azure takes it
// in the query instead.

export const OPENAI_ORIGIN = 'https://api.openai.com';
const BASE_PATH = '/v1';
const DEFAULT_MODEL = 'gpt-live-transcribe';
const AZURE_HOST_SUFFIXES = ['.openai.azure.com', '.cognitiveservices.azure.com', '.services.ai.azure.com'];

export interface RealtimeService {
  readonly id: string;
  /** Read at every connect: the configured endpoint may change between sessions. */
  readonly baseUrl: () => string;
}

export function createOpenAiAdapter(env: AsrEnvironment): ProviderAdapter {
  return createRealtimeAdapter(env, { id: 'openai', baseUrl: () => `${serviceOrigin(env.endpoints(), 'openai', OPENAI_ORIGIN).http}${BASE_PATH}` });
}

/** A custom provider of the settings that speaks the realtime protocol at its own base URL. */
export function createCustomRealtimeAdapter(env: AsrEnvironment, baseUrl: string): ProviderAdapter {
  return createRealtimeAdapter(env, { id: 'openai-realtime', baseUrl: () => baseUrl });
}

function createRealtimeAdapter(env: AsrEnvironment, service: RealtimeService): ProviderAdapter {
  return {
    id: service.id,
    capabilities,
    connect: (auth, options, signal) => connectRealtime(env, service, auth, options, signal),
  };
}

function capabilities(model: string | undefined): Capabilities {
  const limits = realtimeKeytermLimits(model ?? DEFAULT_MODEL);
  return {
    streaming: true,
    builtInTranslation: false,
    keyterms: limits !== null,
    ...(limits === null ? {} : { keytermLimits: limits }),
    ephemeralToken: true,
    partials: true,
    endpointing: true,
    speakerDiarization: false,
    languages: ['en'],
  };
}

async function connectRealtime(env: AsrEnvironment, service: RealtimeService, auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const socket = await openProviderSocket(env, realtimeTarget(service.baseUrl(), auth), signal);
  try {
    socket.send(JSON.stringify(sessionUpdate(options)));
  } catch {
    socket.close(1000);
    throw networkError('send');
  }
  return OpenAiConnection.open(socket, env.clock, options.sampleRate);
}

/**
 * The session's socket: the base URL's scheme as a socket scheme plus "/realtime",
 * or the address a gateway key was issued for; either way opened for transcription.
 * Throws "auth" for a key that cannot travel where it has to.
 */
export function realtimeTarget(baseUrl: string, auth: AuthRecord): SocketTarget {
  const url = auth.kind === 'token' && auth.wsUrl !== undefined ? parseUrl(auth.wsUrl) : underBaseUrl(baseUrl, '/realtime');
  if (url === null) throw protocolError('base url');
  url.protocol = url.protocol === 'http:' || url.protocol === 'ws:' ? 'ws:' : 'wss:';
  url.searchParams.set('intent', 'transcription');
  const secret = auth.kind === 'apiKey' ? auth.key : auth.token;
  if (AZURE_HOST_SUFFIXES.some((suffix) => url.hostname.endsWith(suffix))) {
    const key = parseApiKey(secret);
    if (!key.ok) throw key.error;
    url.searchParams.set('api-key', key.value);
    return { kind: 'page', url: url.toString(), protocols: ['realtime'] };
  }
  const key = parseProtocolKey(secret);
  if (!key.ok) throw key.error;
  return { kind: 'page', url: url.toString(), protocols: ['realtime', `openai-insecure-api-key.${key.value}`] };
}

export function sessionUpdate(options: ConnectOptions): Record<string, unknown> {
  const model = options.model ?? DEFAULT_MODEL;
  const transcription = {
    model,
    ...(model.startsWith('gpt-live') ? { languages: [options.language] } : { language: options.language }),
    ...realtimeHints(model, options),
  };
  return {
    type: 'session.update',
    session: {
      type: 'transcription',
      audio: { input: { format: { type: 'audio/pcm', rate: SESSION_RATE }, transcription, turn_detection: null } },
      ...options.extra,
    },
  };
}
