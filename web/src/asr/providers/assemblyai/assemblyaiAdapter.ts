import type { AsrConnection, AuthRecord, Capabilities, ConnectOptions, ProviderAdapter } from '../../adapter';
import { AsrError, protocolError } from '../../asrError';
import { parseApiKey } from '../../credentials';
import { serviceOrigin } from '../../endpoint';
import type { AsrClock, AsrEnvironment } from '../../environment';
import { requestJson } from '../../http';
import { selectKeyterms } from '../../keyterms';
import { openProviderSocket, type ProviderSocket } from '../../socket/providerSocket';
import { SocketConnection, type JsonObject } from '../../socket/socketConnection';
import { readAssemblyaiMessage } from './assemblyaiMessage';
import { AssemblyaiTurnReader } from './assemblyaiTurns';
import { AudioChunker } from './audioChunker';

// AssemblyAI Universal Streaming (v3). A page socket cannot send the key as a
// header, so an own key is first exchanged for a single-use temporary token,
// which goes in the query with the settings; a gateway token is used directly.

export const ASSEMBLYAI_ORIGIN = 'wss://streaming.assemblyai.com';
/** Temporary tokens come from their own host, unless an endpoint is configured. */
export const ASSEMBLYAI_TOKEN_ORIGIN = 'https://token.assemblyai.com';
const SOCKET_PATH = '/v3/ws';
const TOKEN_PATH = '/v1/token';
const TOKEN_LIFETIME_S = 60;
const DEFAULT_MODEL = 'universal-streaming-english';
const KEYTERM_LIMITS = { maxTerms: 100, maxChars: 50 } as const;
const CLOSE_POLICY = 1008;
const CLOSE_BAD_MESSAGES: ReadonlySet<number> = new Set([3006, 3007]);

const CAPABILITIES: Capabilities = Object.freeze({
  streaming: true,
  builtInTranslation: false,
  keyterms: true,
  keytermLimits: KEYTERM_LIMITS,
  ephemeralToken: true,
  partials: true,
  endpointing: true,
  speakerDiarization: true,
  languages: ['en'],
});

export function createAssemblyaiAdapter(env: AsrEnvironment): ProviderAdapter {
  return {
    id: 'assemblyai',
    capabilities: () => CAPABILITIES,
    connect: (auth, options, signal) => connectAssemblyai(env, auth, options, signal),
  };
}

async function connectAssemblyai(env: AsrEnvironment, auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const secret = parseApiKey(auth.kind === 'apiKey' ? auth.key : auth.token);
  if (!secret.ok) throw secret.error;
  const configured = env.endpoints().assemblyai;
  const origin = serviceOrigin(env.endpoints(), 'assemblyai', ASSEMBLYAI_ORIGIN);
  const token = auth.kind === 'token' ? secret.value : await temporaryToken(env, configured === undefined ? ASSEMBLYAI_TOKEN_ORIGIN : origin.http, secret.value, signal);
  const url = `${origin.ws}${SOCKET_PATH}?${assemblyaiQuery(options, token)}`;
  const socket = await openProviderSocket(env, { kind: 'page', url }, signal);
  return AssemblyaiConnection.open(socket, env.clock, options);
}

async function temporaryToken(env: AsrEnvironment, origin: string, key: string, signal?: AbortSignal): Promise<string> {
  const answer = await requestJson(env.fetch, {
    url: `${origin}${TOKEN_PATH}`,
    headers: { Authorization: key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ product: 'streaming', expires_in_seconds: TOKEN_LIFETIME_S }),
    ...(signal === undefined ? {} : { signal }),
  });
  if (!answer.ok) throw answer.error;
  const token = (answer.value as { token?: unknown } | null)?.token;
  if (typeof token !== 'string' || token === '') throw protocolError('assemblyai token answer');
  return token;
}

export function assemblyaiQuery(options: ConnectOptions, token: string): string {
  const query = new URLSearchParams({
    sample_rate: String(options.sampleRate),
    encoding: 'pcm_s16le',
    speech_model: options.model ?? DEFAULT_MODEL,
    format_turns: 'true',
    token,
  });
  if (options.speakers) query.set('speaker_labels', 'true');
  const terms = selectKeyterms(options.keyterms ?? [], KEYTERM_LIMITS).terms;
  if (terms.length > 0) query.set('keyterms_prompt', JSON.stringify(terms));
  for (const [name, value] of Object.entries(options.extra ?? {})) query.set(name, String(value));
  return query.toString();
}

class AssemblyaiConnection extends SocketConnection {
  private readonly reader: AssemblyaiTurnReader;
  private readonly chunker: AudioChunker;

  static open(socket: ProviderSocket, clock: AsrClock, options: ConnectOptions): AssemblyaiConnection {
    const connection = new AssemblyaiConnection(socket, clock, options);
    connection.start();
    return connection;
  }

  private constructor(socket: ProviderSocket, clock: AsrClock, options: ConnectOptions) {
    super(socket, clock);
    this.reader = new AssemblyaiTurnReader(options.extra?.['format_turns'] !== false);
    this.chunker = new AudioChunker(options.sampleRate);
  }

  override send(samples: Int16Array): void {
    if (!this.usable) return;
    for (const chunk of this.chunker.push(samples)) this.sendRaw(chunk);
  }

  finalize(): void {
    // Audio still gathering belongs to the turn being ended; it goes first when long enough.
    for (const chunk of this.chunker.flush(false)) this.sendRaw(chunk);
    this.sendRaw('{"type":"ForceEndpoint"}');
  }

  protected endMessage(): string {
    // The last words must reach the service before it is told to stop; a short rest is padded with silence.
    for (const chunk of this.chunker.flush(true)) this.sendRaw(chunk);
    return '{"type":"Terminate"}';
  }

  protected override closeError(code: number, reason: string): AsrError | null {
    return code === CLOSE_POLICY || CLOSE_BAD_MESSAGES.has(code) ? assemblyaiError(code, reason) : null;
  }

  protected handleMessage(raw: JsonObject): void {
    const message = readAssemblyaiMessage(raw);
    switch (message.type) {
      case 'Turn':
        this.reader.read(message, this.emit.bind(this));
        break;
      case 'Termination':
        this.markDone();
        break;
      case 'Error':
        this.fail(assemblyaiError(message.code, message.text));
        break;
      case 'other':
        break;
    }
  }
}

/** The service's words are matched, never quoted: they may echo what was sent. */
function assemblyaiError(code: number | undefined, text: string): AsrError {
  const detail = `assemblyai ${code === undefined ? 'error' : `code ${code}`}`;
  if (code === CLOSE_POLICY) {
    if (text.includes('Too many concurrent sessions')) return new AsrError('quota', { detail, retryable: true });
    if (text.includes('Insufficient funds')) return new AsrError('quota', { detail });
    return new AsrError('auth', { detail });
  }
  if (code !== undefined && CLOSE_BAD_MESSAGES.has(code)) return new AsrError('protocol', { detail });
  return new AsrError('unknown', { detail, retryable: true });
}
