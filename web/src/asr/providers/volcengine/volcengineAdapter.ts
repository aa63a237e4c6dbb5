import type { AsrConnection, AuthRecord, Capabilities, ConnectOptions, ProviderAdapter } from '../../adapter';
import { AsrError, networkError } from '../../asrError';
import { parseVolcengineCredential, type VolcengineCredential } from '../../credentials';
import { serviceOrigin } from '../../endpoint';
import type { AsrClock, AsrEnvironment } from '../../environment';
import { selectKeyterms } from '../../keyterms';
import { ownKeyText } from '../../ownKey';
import { randomUuid } from '../../randomIds';
import { PacedConnection } from '../../socket/pacedConnection';
import { openProviderSocket, type ProviderSocket } from '../../socket/providerSocket';
import { inflatingSocket } from './inflatingSocket';
import { audioFrame, fullRequestFrame, readServerFrame } from './volcengineFrame';
import { VolcengineReader } from './volcengineResults';

// Volcengine (ByteDance) streaming recognition: the credentials travel in
// request headers, so the socket is the host's; everything on it is a binary
// frame: one full request (JSON), then paced 200 ms audio frames, the last one
// flagged; responses repeat the utterances so far.

export const VOLCENGINE_ORIGIN = 'wss://openspeech.bytedance.com';
const PATH = '/api/v3/sauc/bigmodel_async';
const DEFAULT_RESOURCE = 'volc.seedasr.sauc.duration';
const CHUNK_MS = 200;
const KEYTERM_LIMITS = { maxTerms: 100, maxTokens: 90 } as const;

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

export function createVolcengineAdapter(env: AsrEnvironment): ProviderAdapter {
  return {
    id: 'volcengine',
    capabilities: () => CAPABILITIES,
    connect: (auth, options, signal) => connectVolcengine(env, auth, options, signal),
  };
}

async function connectVolcengine(env: AsrEnvironment, auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const text = ownKeyText(auth);
  if (!text.ok) throw text.error;
  const credential = parseVolcengineCredential(text.value);
  if (!credential.ok) throw credential.error;
  const url = `${serviceOrigin(env.endpoints(), 'volcengine', VOLCENGINE_ORIGIN).ws}${PATH}`;
  const headers = {
    ...credentialHeaders(credential.value),
    'X-Api-Resource-Id': options.model ?? DEFAULT_RESOURCE,
    'X-Api-Connect-Id': randomUuid(env.randomBytes),
  };
  const socket = await openProviderSocket(env, { kind: 'host', url, headers }, signal);
  return VolcengineConnection.open(inflatingSocket(socket), env.clock, options);
}

function credentialHeaders(credential: VolcengineCredential): Record<string, string> {
  return 'apiKey' in credential ? { 'X-Api-Key': credential.apiKey } : { 'X-Api-App-Key': credential.appId, 'X-Api-Access-Key': credential.accessToken };
}

function fullRequest(options: ConnectOptions): Record<string, unknown> {
  const terms = selectKeyterms(options.keyterms ?? [], KEYTERM_LIMITS).terms;
  return {
    user: { uid: 'vorn' },
    audio: { format: 'pcm', codec: 'raw', rate: options.sampleRate, bits: 16, channel: 1 },
    request: {
      model_name: 'bigmodel',
      enable_itn: true,
      enable_punc: true,
      show_utterances: true,
      end_window_size: 800,
      ...(terms.length > 0 ? { corpus: { context: JSON.stringify({ hotwords: terms.map((word) => ({ word })) }) } } : {}),
      ...options.extra,
    },
  };
}

class VolcengineConnection extends PacedConnection {
  private readonly reader = new VolcengineReader();

  static open(socket: ProviderSocket, clock: AsrClock, options: ConnectOptions): VolcengineConnection {
    const connection = new VolcengineConnection(socket, clock, options.sampleRate);
    connection.start();
    try {
      socket.send(fullRequestFrame(fullRequest(options)));
    } catch {
      socket.close(1000);
      throw networkError('send');
    }
    return connection;
  }

  private constructor(socket: ProviderSocket, clock: AsrClock, sampleRate: number) {
    super(socket, clock, { sampleRate, chunkMs: CHUNK_MS });
  }

  readonly committedMs = (): number => this.reader.committedMs;

  /** Volcengine has no request to finish early; the last audio frame does it. */
  finalize(): void {}

  protected override sendAudio(chunk: Int16Array): void {
    this.sendRaw(audioFrame(new Uint8Array(chunk.buffer as ArrayBuffer, chunk.byteOffset, chunk.byteLength), false));
  }

  protected endMessage(): Uint8Array<ArrayBuffer> {
    return audioFrame(new Uint8Array(0), true);
  }

  /** Everything Volcengine says comes in binary frames. */
  protected handleMessage(): void {
    throw new AsrError('protocol', { detail: 'volcengine text message' });
  }

  protected override handleBinary(data: ArrayBuffer): void {
    const frame = readServerFrame(data);
    if (frame.kind === 'error') {
      this.fail(volcengineError(frame.code));
      return;
    }
    this.reader.response(frame.payload, (event) => this.emit(event));
    if (frame.last) this.markDone();
  }
}

export function volcengineError(code: number): AsrError {
  const detail = `volcengine code=${code}`;
  switch (code) {
    case 45000001:
    case 45000002:
    case 45000151:
      return new AsrError('protocol', { detail });
    case 55000031:
      return new AsrError('quota', { detail, retryable: true });
    default:
      return networkError(detail);
  }
}
