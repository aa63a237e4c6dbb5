import type { AsrConnection, AuthRecord, Capabilities, ConnectOptions, ProviderAdapter } from '../../adapter';
import { networkError, protocolError, type AsrError } from '../../asrError';
import { parseApiKey } from '../../credentials';
import { serviceOrigin } from '../../endpoint';
import type { AsrClock, AsrEnvironment, TimerHandle } from '../../environment';
import { requestJson } from '../../http';
import { selectKeyterms } from '../../keyterms';
import { openProviderSocket, type ProviderSocket } from '../../socket/providerSocket';
import { SocketConnection, type JsonObject } from '../../socket/socketConnection';
import { speechmaticsError, speechmaticsCloseError } from './speechmaticsErrors';
import { readSpeechmaticsMessage } from './speechmaticsMessage';
import { SpeechmaticsReader, translationOf } from './speechmaticsResults';

// Speechmatics realtime: an own key is exchanged for a short-lived key (a JWT)
// that the page socket carries in its query; the session starts with
// StartRecognition and runs once the service answers RecognitionStarted.

export const SPEECHMATICS_ORIGIN = 'wss://eu.rt.speechmatics.com';
/** Temporary keys come from the management platform, unless an endpoint is configured. */
export const SPEECHMATICS_TOKEN_ORIGIN = 'https://mp.speechmatics.com';
const SOCKET_PATH = '/v2';
const TOKEN_PATH = '/v1/jwts?type=rt';
const TOKEN_LIFETIME_S = 60;
const START_WAIT_MS = 10_000;
const CLOSE_WAIT_MS = 3000;
const KEYTERM_LIMITS = { maxTerms: 100, maxWords: 6 } as const;

const CAPABILITIES: Capabilities = Object.freeze({
  streaming: true,
  builtInTranslation: true,
  keyterms: true,
  keytermLimits: KEYTERM_LIMITS,
  ephemeralToken: true,
  partials: true,
  endpointing: true,
  speakerDiarization: true,
  languages: ['en'],
});

export function createSpeechmaticsAdapter(env: AsrEnvironment): ProviderAdapter {
  return {
    id: 'speechmatics',
    capabilities: () => CAPABILITIES,
    connect: (auth, options, signal) => connectSpeechmatics(env, auth, options, signal),
  };
}

async function connectSpeechmatics(env: AsrEnvironment, auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const secret = parseApiKey(auth.kind === 'apiKey' ? auth.key : auth.token);
  if (!secret.ok) throw secret.error;
  const origin = serviceOrigin(env.endpoints(), 'speechmatics', SPEECHMATICS_ORIGIN);
  const tokenOrigin = env.endpoints().speechmatics === undefined ? SPEECHMATICS_TOKEN_ORIGIN : origin.http;
  const jwt = auth.kind === 'token' ? secret.value : await temporaryKey(env, tokenOrigin, secret.value, signal);
  const socket = await openProviderSocket(env, { kind: 'page', url: `${origin.ws}${SOCKET_PATH}?${new URLSearchParams({ jwt }).toString()}` }, signal);
  try {
    socket.send(JSON.stringify(startRecognition(options)));
  } catch {
    socket.close(1000);
    throw networkError('send');
  }
  const connection = SpeechmaticsConnection.open(socket, env.clock);
  await connection.started(signal);
  return connection;
}

async function temporaryKey(env: AsrEnvironment, origin: string, key: string, signal?: AbortSignal): Promise<string> {
  const answer = await requestJson(env.fetch, {
    url: `${origin}${TOKEN_PATH}`,
    headers: { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ ttl: TOKEN_LIFETIME_S }),
    ...(signal === undefined ? {} : { signal }),
  });
  if (!answer.ok) throw answer.error;
  const value = (answer.value as { key_value?: unknown } | null)?.key_value;
  if (typeof value !== 'string' || value === '') throw protocolError('speechmatics key answer');
  return value;
}

export function startRecognition(options: ConnectOptions): Record<string, unknown> {
  const vocabulary = selectKeyterms(options.keyterms ?? [], KEYTERM_LIMITS).terms.map((content) => ({ content }));
  const target = options.targetLanguage;
  return {
    message: 'StartRecognition',
    audio_format: { type: 'raw', encoding: 'pcm_s16le', sample_rate: options.sampleRate },
    transcription_config: {
      language: options.language,
      operating_point: 'enhanced',
      enable_partials: true,
      max_delay: 2.5,
      conversation_config: { end_of_utterance_silence_trigger: 0.7 },
      ...(options.speakers ? { diarization: 'speaker' } : {}),
      ...(vocabulary.length > 0 ? { additional_vocab: vocabulary } : {}),
      ...(options.model === undefined ? {} : { model: options.model }),
    },
    // The service names Mandarin "cmn".
    ...(target === undefined ? {} : { translation_config: { target_languages: [target === 'zh' ? 'cmn' : target], enable_partials: true } }),
    ...options.extra,
  };
}

class SpeechmaticsConnection extends SocketConnection {
  private readonly reader = new SpeechmaticsReader();
  private framesSent = 0;
  private finalizing = false;
  private startWaiter: { resolve: () => void; reject: (error: AsrError) => void } | null = null;
  private startFailure: AsrError | null = null;
  private isStarted = false;

  static open(socket: ProviderSocket, clock: AsrClock): SpeechmaticsConnection {
    const connection = new SpeechmaticsConnection(socket, clock);
    connection.start();
    return connection;
  }

  private constructor(socket: ProviderSocket, clock: AsrClock) {
    super(socket, clock, CLOSE_WAIT_MS);
    this.on((event) => {
      if (event.type === 'closed') this.settleStart(networkError('closed before start'));
    });
  }

  /** Settles once the service started recognising, or fails as the connection failed. */
  started(signal?: AbortSignal): Promise<void> {
    if (this.isStarted) return Promise.resolve();
    if (this.startFailure !== null) return Promise.reject(this.startFailure);
    return new Promise((resolve, reject) => {
      const onAbort = () => this.fail(networkError('aborted'));
      const timer: TimerHandle = this.clock.setTimeout(() => this.fail(networkError('no RecognitionStarted')), START_WAIT_MS);
      signal?.addEventListener('abort', onAbort);
      const done = () => {
        this.clock.clearTimeout(timer);
        signal?.removeEventListener('abort', onAbort);
      };
      this.startWaiter = {
        resolve: () => {
          done();
          resolve();
        },
        reject: (error) => {
          done();
          reject(error);
        },
      };
      if (signal?.aborted === true) onAbort();
    });
  }

  override send(samples: Int16Array): void {
    if (!this.usable) return;
    this.framesSent += 1;
    super.send(samples);
  }

  finalize(): void {
    if (!this.usable) return;
    this.finalizing = true;
    this.sendRaw('{"message":"ForceEndOfUtterance"}');
  }

  protected endMessage(): string {
    return JSON.stringify({ message: 'EndOfStream', last_seq_no: this.framesSent });
  }

  protected override fail(error: AsrError): void {
    super.fail(error);
    this.settleStart(error);
  }

  protected override closeError(code: number): AsrError | null {
    return speechmaticsCloseError(code);
  }

  protected handleMessage(raw: JsonObject): void {
    const message = readSpeechmaticsMessage(raw);
    const emit = this.emit.bind(this);
    switch (message.type) {
      case 'RecognitionStarted':
        this.settleStart(null);
        break;
      case 'AddPartialTranscript':
        this.reader.partial(message, emit);
        break;
      case 'AddTranscript':
        this.reader.finals(message, emit);
        break;
      case 'EndOfUtterance':
        this.reader.endOfUtterance(emit);
        if (this.finalizing) {
          this.finalizing = false;
          emit({ type: 'finalized' });
        }
        break;
      case 'AddPartialTranslation':
      case 'AddTranslation': {
        const translation = translationOf(message.results, message.type === 'AddTranslation');
        if (translation !== null) emit(translation);
        break;
      }
      case 'EndOfTranscript':
        this.markDone();
        break;
      case 'Error':
        this.fail(speechmaticsError(message.errorType));
        break;
      case 'other':
        break;
    }
  }

  private settleStart(failure: AsrError | null): void {
    if (this.isStarted || this.startFailure !== null) return;
    if (failure === null) this.isStarted = true;
    else this.startFailure = failure;
    const waiter = this.startWaiter;
    this.startWaiter = null;
    if (failure === null) waiter?.resolve();
    else waiter?.reject(failure);
  }
}
