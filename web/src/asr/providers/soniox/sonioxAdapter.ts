import type { AsrConnection, AuthRecord, Capabilities, ConnectOptions, ProviderAdapter } from '../../adapter';
import { AsrError, networkError } from '../../asrError';
import { parseProtocolKey } from '../../credentials';
import { serviceOrigin, socketAddress } from '../../endpoint';
import type { AsrClock, AsrEnvironment } from '../../environment';
import { statusError } from '../../http';
import { openProviderSocket, type ProviderSocket } from '../../socket/providerSocket';
import { SocketConnection, type JsonObject } from '../../socket/socketConnection';
import { buildSonioxContext, CONTEXT_BUDGET_TOKENS, CONTEXT_LIMIT_TOKENS, SONIOX_MAX_TERMS } from './sonioxContext';
import { readSonioxMessage } from './sonioxMessage';
import { TokenAssembler } from './tokenAssembler';

// Soniox realtime recognition: one WebSocket, the key as a subprotocol, a JSON
// configuration first, then binary PCM; tokens come back and are assembled into
// partials, finals, translations and endpoints.

export const SONIOX_ORIGIN = 'wss://stt-rt.soniox.com';
const PATH = '/transcribe-websocket';
const DEFAULT_MODEL = 'stt-rt-v6';
const CLOSE_WAIT_MS = 1000;

const CAPABILITIES: Capabilities = Object.freeze({
  streaming: true,
  builtInTranslation: true,
  keyterms: true,
  keytermLimits: { maxTerms: SONIOX_MAX_TERMS },
  ephemeralToken: true,
  partials: true,
  endpointing: true,
  speakerDiarization: true,
  languages: ['en'],
});

export function createSonioxAdapter(env: AsrEnvironment): ProviderAdapter {
  return {
    id: 'soniox',
    capabilities: () => CAPABILITIES,
    connect: (auth, options, signal) => connectSoniox(env, auth, options, signal),
    contextTokens: (options) => buildSonioxContext(options).tokens,
  };
}

async function connectSoniox(env: AsrEnvironment, auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const key = parseProtocolKey(auth.kind === 'apiKey' ? auth.key : auth.token);
  if (!key.ok) throw key.error;
  const url = socketAddress(auth, `${serviceOrigin(env.endpoints(), 'soniox', SONIOX_ORIGIN).ws}${PATH}`);
  const socket = await openProviderSocket(env, { kind: 'page', url, protocols: ['soniox-api-key', key.value] }, signal);
  const config = sonioxConfig(options);
  try {
    socket.send(JSON.stringify(config));
  } catch {
    socket.close(1000);
    throw networkError('send');
  }
  return SonioxConnection.open(socket, env.clock);
}

export function sonioxConfig(options: ConnectOptions): Record<string, unknown> {
  const built = buildSonioxContext(options);
  options.onContext?.({
    provider: 'soniox',
    termsOffered: built.termsOffered,
    termsSent: built.termsSent,
    translationTermsOffered: built.translationTermsOffered,
    translationTermsSent: built.translationTermsSent,
    generalChars: built.generalChars,
    tokens: built.tokens,
    limit: CONTEXT_LIMIT_TOKENS,
    budget: CONTEXT_BUDGET_TOKENS,
  });
  return {
    model: options.model ?? DEFAULT_MODEL,
    audio_format: 's16le',
    sample_rate: options.sampleRate,
    num_channels: 1,
    language_hints: options.languageHints !== undefined && options.languageHints.length > 0 ? options.languageHints : [options.language],
    enable_endpoint_detection: true,
    ...(options.speakers ? { enable_speaker_diarization: true } : {}),
    ...(built.tokens > 0 ? { context: built.context } : {}),
    ...(options.targetLanguage === undefined ? {} : { translation: { type: 'one_way', target_language: options.targetLanguage } }),
    ...options.extra,
  };
}

class SonioxConnection extends SocketConnection {
  private readonly assembler = new TokenAssembler();
  private finalTokens = 0;
  private flushed = false;

  static open(socket: ProviderSocket, clock: AsrClock): SonioxConnection {
    const connection = new SonioxConnection(socket, clock);
    connection.start();
    return connection;
  }

  private constructor(socket: ProviderSocket, clock: AsrClock) {
    super(socket, clock, CLOSE_WAIT_MS);
  }

  readonly committedMs = (): number => this.assembler.committedMs;
  readonly outputTokens = (): number => this.finalTokens;

  finalize(): void {
    this.sendRaw('{"type":"finalize"}');
  }

  override async close(): Promise<void> {
    await super.close();
    // Words the service finalised but never closed with "finished" are not lost.
    if (!this.hasFailed) this.flush();
  }

  protected endMessage(): string {
    return '';
  }

  protected handleMessage(raw: JsonObject): void {
    const message = readSonioxMessage(raw);
    if (message.errorCode !== undefined) {
      this.fail(sonioxError(message.errorCode));
      return;
    }
    for (const token of message.tokens) if (token.isFinal) this.finalTokens += 1;
    this.assembler.accept(message, (event) => this.emit(event));
    if (message.finished) {
      this.flush();
      this.markDone();
    }
  }

  private flush(): void {
    if (this.flushed) return;
    this.flushed = true;
    this.assembler.flush((event) => this.emit(event));
  }
}

function sonioxError(code: number): AsrError {
  const error = statusError(code);
  return new AsrError(error.code, { retryable: error.retryable, detail: `soniox error_code=${code}` });
}
