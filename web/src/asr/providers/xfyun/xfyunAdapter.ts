import type { AsrConnection, AuthRecord, Capabilities, ConnectOptions, ProviderAdapter } from '../../adapter';
import { AsrError, networkError } from '../../asrError';
import { parseXfyunCredential } from '../../credentials';
import { serviceOrigin } from '../../endpoint';
import type { AsrClock, AsrEnvironment } from '../../environment';
import { ownKeyText } from '../../ownKey';
import { PacedConnection } from '../../socket/pacedConnection';
import { openProviderSocket, type ProviderSocket } from '../../socket/providerSocket';
import type { JsonObject } from '../../socket/socketConnection';
import { readXfyunMessage, type XfyunSentence } from './xfyunMessage';
import { sentenceText } from './xfyunSentence';
import { xfyunSignedUrl } from './xfyunUrl';

// iFLYTEK realtime transcription: a signed address, paced binary PCM in 40 ms
// chunks, one JSON message per change of the current sentence, and roles when
// speakers are separated.

export const XFYUN_ORIGIN = 'wss://rtasr.xfyun.cn';
const DEFAULT_LANGUAGE = 'en';
const CHUNK_MS = 40;
const END_FRAME = new TextEncoder().encode('{"end":true}');

const CAPABILITIES: Capabilities = Object.freeze({
  streaming: true,
  builtInTranslation: false,
  keyterms: false,
  ephemeralToken: false,
  partials: true,
  endpointing: true,
  speakerDiarization: true,
  languages: ['en'],
});

export function createXfyunAdapter(env: AsrEnvironment): ProviderAdapter {
  return {
    id: 'xfyun',
    capabilities: () => CAPABILITIES,
    connect: (auth, options, signal) => connectXfyun(env, auth, options, signal),
  };
}

async function connectXfyun(env: AsrEnvironment, auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const text = ownKeyText(auth);
  if (!text.ok) throw text.error;
  const credential = parseXfyunCredential(text.value);
  if (!credential.ok) throw credential.error;
  const url = await xfyunSignedUrl({
    origin: serviceOrigin(env.endpoints(), 'xfyun', XFYUN_ORIGIN).ws,
    credential: credential.value,
    language: options.model ?? DEFAULT_LANGUAGE,
    speakers: options.speakers,
    nowS: Math.floor(Date.now() / 1000),
  });
  const socket = await openProviderSocket(env, { kind: 'page', url }, signal);
  return XfyunConnection.open(socket, env.clock, options);
}

class XfyunConnection extends PacedConnection {
  private role = 0;
  private latestFinalEndMs = 0;

  static open(socket: ProviderSocket, clock: AsrClock, options: ConnectOptions): XfyunConnection {
    const connection = new XfyunConnection(socket, clock, options);
    connection.start();
    return connection;
  }

  private constructor(
    socket: ProviderSocket,
    clock: AsrClock,
    private readonly options: ConnectOptions,
  ) {
    super(socket, clock, { sampleRate: options.sampleRate, chunkMs: CHUNK_MS });
  }

  readonly committedMs = (): number => this.latestFinalEndMs;

  /** iFLYTEK has no request to finish early; the end of the stream does it. */
  finalize(): void {}

  protected endMessage(): Uint8Array<ArrayBuffer> {
    return END_FRAME.slice();
  }

  protected handleMessage(raw: JsonObject): void {
    const message = readXfyunMessage(raw);
    if (message.kind === 'error') this.fail(xfyunError(message.code));
    else if (message.kind === 'sentence') this.sentence(message.sentence);
  }

  private sentence(sentence: XfyunSentence): void {
    // A role is announced where it changes and holds until the next one.
    for (const piece of sentence.pieces) if (piece.role > 0) this.role = piece.role;
    const { text, words } = sentenceText(sentence.pieces);
    const lastEndMs = Math.max(sentence.startMs, ...words.map((word) => word.endMs));
    if (!sentence.final) {
      this.emit({ type: 'partial', text, startMs: sentence.startMs, endMs: lastEndMs });
      return;
    }
    this.latestFinalEndMs = Math.max(this.latestFinalEndMs, sentence.endMs);
    if (text === '') {
      this.emit({ type: 'partial', text: '', startMs: sentence.endMs, endMs: sentence.endMs });
      return;
    }
    this.emit({
      type: 'final',
      text,
      startMs: sentence.startMs,
      endMs: sentence.endMs,
      ...(words.length > 0 ? { words } : {}),
      ...(this.options.speakers && this.role > 0 ? { speaker: String(this.role) } : {}),
    });
    this.emit({ type: 'endpoint', tMs: sentence.endMs });
  }
}

export function xfyunError(code: number): AsrError {
  const detail = `xfyun code=${code}`;
  switch (code) {
    case 10105:
      return new AsrError('auth', { detail });
    case 10110:
      return new AsrError('quota', { detail });
    case 10800:
      return new AsrError('quota', { detail, retryable: true });
    case 10106:
    case 10107:
      return new AsrError('protocol', { detail });
    default:
      return networkError(detail);
  }
}
