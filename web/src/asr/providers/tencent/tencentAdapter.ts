import type { AsrConnection, AuthRecord, Capabilities, ConnectOptions, ProviderAdapter } from '../../adapter';
import { AsrError, networkError } from '../../asrError';
import { parseTencentCredential } from '../../credentials';
import { serviceOrigin } from '../../endpoint';
import type { AsrClock, AsrEnvironment } from '../../environment';
import type { RecognitionEvent } from '../../events';
import { selectKeyterms } from '../../keyterms';
import { ownKeyText } from '../../ownKey';
import { randomDigits, randomLowerAlphanumeric } from '../../randomIds';
import { PacedConnection } from '../../socket/pacedConnection';
import { openProviderSocket, type ProviderSocket } from '../../socket/providerSocket';
import type { JsonObject } from '../../socket/socketConnection';
import { readTencentMessage, type TencentResult } from './tencentMessage';
import { tencentSignedUrl } from './tencentUrl';

// Tencent Cloud realtime recognition: a signed address, paced binary PCM in
// 200 ms chunks, one JSON result per change of the current sentence.

export const TENCENT_ORIGIN = 'wss://asr.cloud.tencent.com';
const DEFAULT_MODEL = '16k_en';
const CHUNK_MS = 200;
const CLOSE_WAIT_MS = 3000;
const KEYTERM_LIMITS = { maxTerms: 128, maxChars: 30, maxWords: 1, forbidden: ' |,' } as const;

const CAPABILITIES: Capabilities = Object.freeze({
  streaming: true,
  builtInTranslation: false,
  keyterms: true,
  keytermLimits: KEYTERM_LIMITS,
  ephemeralToken: false,
  partials: true,
  endpointing: true,
  speakerDiarization: false,
  languages: ['en'],
});

export function createTencentAdapter(env: AsrEnvironment): ProviderAdapter {
  return {
    id: 'tencent',
    capabilities: () => CAPABILITIES,
    connect: (auth, options, signal) => connectTencent(env, auth, options, signal),
  };
}

async function connectTencent(env: AsrEnvironment, auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const text = ownKeyText(auth);
  if (!text.ok) throw text.error;
  const credential = parseTencentCredential(text.value);
  if (!credential.ok) throw credential.error;
  const url = await tencentSignedUrl({
    origin: serviceOrigin(env.endpoints(), 'tencent', TENCENT_ORIGIN).ws,
    credential: credential.value,
    model: options.model ?? DEFAULT_MODEL,
    hotwords: selectKeyterms(options.keyterms ?? [], KEYTERM_LIMITS).terms,
    nowS: Math.floor(Date.now() / 1000),
    nonce: randomDigits(env.randomBytes, 9),
    voiceId: randomLowerAlphanumeric(env.randomBytes, 16),
  });
  const socket = await openProviderSocket(env, { kind: 'page', url }, signal);
  return TencentConnection.open(socket, env.clock, options.sampleRate);
}

class TencentConnection extends PacedConnection {
  private lastFinalIndex = -1;
  private latestFinalEndMs = 0;

  static open(socket: ProviderSocket, clock: AsrClock, sampleRate: number): TencentConnection {
    const connection = new TencentConnection(socket, clock, sampleRate);
    connection.start();
    return connection;
  }

  private constructor(socket: ProviderSocket, clock: AsrClock, sampleRate: number) {
    super(socket, clock, { sampleRate, chunkMs: CHUNK_MS }, CLOSE_WAIT_MS);
  }

  readonly committedMs = (): number => this.latestFinalEndMs;

  /** Tencent has no request to finish early; the end of the stream does it. */
  finalize(): void {}

  protected endMessage(): string {
    return '{"type":"end"}';
  }

  protected handleMessage(raw: JsonObject): void {
    const message = readTencentMessage(raw);
    if (message.code !== 0) {
      this.fail(tencentError(message.code));
      return;
    }
    if (message.result !== undefined) this.result(message.result, (event) => this.emit(event));
    if (message.final) this.markDone();
  }

  private result(result: TencentResult, emit: (event: RecognitionEvent) => void): void {
    if (result.sliceType !== 2) {
      emit({ type: 'partial', text: result.text, startMs: result.startMs, endMs: result.endMs });
      return;
    }
    // A sentence's end is reported once; a repeat changes nothing.
    if (result.index <= this.lastFinalIndex) return;
    this.lastFinalIndex = result.index;
    this.latestFinalEndMs = Math.max(this.latestFinalEndMs, result.endMs);
    const text = result.text.trim();
    if (text === '') {
      emit({ type: 'partial', text: '', startMs: result.endMs, endMs: result.endMs });
      return;
    }
    const words = result.words.map((word) => ({ text: word.text, startMs: word.startMs, endMs: word.endMs }));
    emit({ type: 'final', text, startMs: result.startMs, endMs: result.endMs, ...(words.length > 0 ? { words } : {}) });
    emit({ type: 'endpoint', tMs: result.endMs });
  }
}

/** Tencent's status codes; the message beside them is not shown (it may change any time). */
export function tencentError(code: number): AsrError {
  const detail = `tencent code=${code}`;
  switch (code) {
    case 4002:
    case 4003:
      return new AsrError('auth', { detail });
    case 4004:
    case 4005:
      return new AsrError('quota', { detail });
    case 4006:
      return new AsrError('quota', { detail, retryable: true });
    case 4001:
    case 4007:
    case 4010:
    case 6001:
      return new AsrError('protocol', { detail });
    default:
      return networkError(detail);
  }
}
