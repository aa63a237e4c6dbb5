import { toBase64 } from '../../../base/base64';
import type { AsrConnection, AuthRecord, Capabilities, ConnectOptions, ProviderAdapter } from '../../adapter';
import { AsrError, protocolError } from '../../asrError';
import { parseApiKey } from '../../credentials';
import { serviceOrigin, socketAddress, type ServiceOrigin } from '../../endpoint';
import type { AsrClock, AsrEnvironment } from '../../environment';
import { requestJson } from '../../http';
import { selectKeyterms } from '../../keyterms';
import { openProviderSocket, type ProviderSocket } from '../../socket/providerSocket';
import { SocketConnection, type JsonObject } from '../../socket/socketConnection';
import { elevenLabsError } from './elevenlabsErrors';
import { readElevenLabsMessage, type ElevenLabsWord } from './elevenlabsMessage';
import { asciiPunctuationAfterLatin } from './latinPunctuation';

// ElevenLabs realtime speech-to-text: a single-use token bought with the key (or a
// gateway token as is), settings in the query, audio as base64 inside JSON, and
// the service's own voice detection committing each utterance.

export const ELEVENLABS_ORIGIN = 'https://api.elevenlabs.io';
const TOKEN_PATH = '/v1/single-use-token/realtime_scribe';
const PATH = '/v1/speech-to-text/realtime';
const DEFAULT_MODEL = 'scribe_v2_realtime';
const KEYTERM_LIMITS = { maxTerms: 50, maxChars: 20 } as const;
/** ElevenLabs closes with this when the token is not accepted. */
const CLOSE_POLICY = 1008;

const CAPABILITIES: Capabilities = Object.freeze({
  streaming: true,
  builtInTranslation: false,
  keyterms: true,
  keytermLimits: KEYTERM_LIMITS,
  ephemeralToken: true,
  partials: true,
  endpointing: true,
  speakerDiarization: false,
  languages: ['en'],
});

export function createElevenLabsAdapter(env: AsrEnvironment): ProviderAdapter {
  return {
    id: 'elevenlabs',
    capabilities: () => CAPABILITIES,
    connect: (auth, options, signal) => connectElevenLabs(env, auth, options, signal),
  };
}

async function connectElevenLabs(env: AsrEnvironment, auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const secret = parseApiKey(auth.kind === 'apiKey' ? auth.key : auth.token);
  if (!secret.ok) throw secret.error;
  const origin = serviceOrigin(env.endpoints(), 'elevenlabs', ELEVENLABS_ORIGIN);
  const token = auth.kind === 'token' ? secret.value : await singleUseToken(env, origin, secret.value, signal);
  const address = socketAddress(auth, `${origin.ws}${PATH}`);
  const url = `${address}${address.includes('?') ? '&' : '?'}${elevenLabsQuery(options, token)}`;
  const socket = await openProviderSocket(env, { kind: 'page', url }, signal);
  return ElevenLabsConnection.open(socket, env.clock, options.sampleRate);
}

/** The key stays here; the socket gets a token that works once. */
async function singleUseToken(env: AsrEnvironment, origin: ServiceOrigin, key: string, signal?: AbortSignal): Promise<string> {
  const answer = await requestJson(env.fetch, { url: `${origin.http}${TOKEN_PATH}`, headers: { 'xi-api-key': key }, ...(signal === undefined ? {} : { signal }) });
  if (!answer.ok) throw answer.error;
  const token = typeof answer.value === 'object' && answer.value !== null ? (answer.value as JsonObject)['token'] : undefined;
  if (typeof token !== 'string' || token === '') throw protocolError('elevenlabs token');
  return token;
}

export function elevenLabsQuery(options: ConnectOptions, token: string): string {
  const query = new URLSearchParams({
    model_id: options.model ?? DEFAULT_MODEL,
    token,
    audio_format: `pcm_${options.sampleRate}`,
    language_code: options.language,
    commit_strategy: 'vad',
    vad_silence_threshold_secs: '0.7',
    include_timestamps: 'true',
  });
  for (const term of selectKeyterms(options.keyterms ?? [], KEYTERM_LIMITS).terms) query.append('keyterms', term);
  for (const [name, value] of Object.entries(options.extra ?? {})) query.set(name, String(value));
  return query.toString();
}

class ElevenLabsConnection extends SocketConnection {
  private audioMs = 0;
  private committedEndMs = 0;
  private finalizeWanted = false;
  private ending = false;

  static open(socket: ProviderSocket, clock: AsrClock, sampleRate: number): ElevenLabsConnection {
    const connection = new ElevenLabsConnection(socket, clock, sampleRate);
    connection.start();
    return connection;
  }

  private constructor(
    socket: ProviderSocket,
    clock: AsrClock,
    private readonly sampleRate: number,
  ) {
    super(socket, clock);
  }

  readonly committedMs = (): number => this.committedEndMs;

  override send(samples: Int16Array): void {
    if (!this.usable) return;
    this.audioMs += (samples.length * 1000) / this.sampleRate;
    this.sendRaw(this.chunk(toBase64(samples), false));
  }

  finalize(): void {
    if (!this.usable) return;
    this.finalizeWanted = true;
    this.sendRaw(this.chunk('', true));
  }

  protected endMessage(): string {
    this.ending = true;
    return this.chunk('', true);
  }

  protected override closeError(code: number): AsrError | null {
    return code === CLOSE_POLICY ? new AsrError('auth', { detail: `elevenlabs close ${code}` }) : null;
  }

  protected handleMessage(raw: JsonObject): void {
    const message = readElevenLabsMessage(raw);
    switch (message.type) {
      case 'partial':
        this.emit({ type: 'partial', text: asciiPunctuationAfterLatin(message.text).trim(), startMs: this.committedEndMs, endMs: Math.max(this.committedEndMs, this.audioMs) });
        break;
      case 'committed':
        this.committed(asciiPunctuationAfterLatin(message.text).trim(), message.words, message.language);
        break;
      case 'error':
        this.fail(elevenLabsError(message.error));
        break;
      case 'other':
        break;
    }
  }

  private committed(text: string, words: readonly ElevenLabsWord[], language: string | undefined): void {
    if (text === '') {
      this.emit({ type: 'partial', text: '', startMs: this.audioMs, endMs: this.audioMs });
    } else {
      const startMs = words[0]?.startMs ?? this.committedEndMs;
      const endMs = words[words.length - 1]?.endMs ?? Math.max(startMs, this.audioMs);
      this.emit({
        type: 'final',
        text,
        startMs,
        endMs,
        ...(words.length === 0 ? {} : { words: words.map((word) => ({ ...word, text: asciiPunctuationAfterLatin(word.text).trim() })) }),
        ...(language === undefined ? {} : { language }),
      });
      this.emit({ type: 'endpoint', tMs: endMs });
      this.committedEndMs = Math.max(this.committedEndMs, endMs);
    }
    if (this.finalizeWanted) {
      this.finalizeWanted = false;
      this.emit({ type: 'finalized' });
    }
    if (this.ending) this.markDone();
  }

  private chunk(audio: string, commit: boolean): string {
    return JSON.stringify({ message_type: 'input_audio_chunk', audio_base_64: audio, commit, sample_rate: this.sampleRate });
  }
}
