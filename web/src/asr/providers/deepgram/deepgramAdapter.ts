import type { AsrConnection, AuthRecord, Capabilities, ConnectOptions, ProviderAdapter } from '../../adapter';
import { AsrError, protocolError } from '../../asrError';
import { parseProtocolKey } from '../../credentials';
import { serviceOrigin, socketAddress } from '../../endpoint';
import type { AsrClock, AsrEnvironment } from '../../environment';
import { selectKeyterms } from '../../keyterms';
import { openProviderSocket, type ProviderSocket } from '../../socket/providerSocket';
import { SocketConnection, type JsonObject } from '../../socket/socketConnection';
import { readDeepgramMessage } from './deepgramMessage';
import { DeepgramReader } from './deepgramResults';

// Deepgram live recognition: the settings travel in the query, the key (or a
// temporary token) as a subprotocol, audio as binary PCM frames.

export const DEEPGRAM_ORIGIN = 'https://api.deepgram.com';
const PATH = '/v1/listen';
const DEFAULT_MODEL = 'nova-3';
const KEYTERM_LIMITS = { maxTerms: 100, maxTokens: 450 } as const;
/** Deepgram closes with this on data it cannot use. */
const CLOSE_POLICY = 1008;

function capabilities(model: string | undefined): Capabilities {
  const keyterms = takesKeyterms(model ?? DEFAULT_MODEL);
  return {
    streaming: true,
    builtInTranslation: false,
    keyterms,
    ...(keyterms ? { keytermLimits: KEYTERM_LIMITS } : {}),
    ephemeralToken: true,
    partials: true,
    endpointing: true,
    speakerDiarization: true,
    languages: ['en'],
  };
}

function takesKeyterms(model: string): boolean {
  return model.startsWith('nova-3') || model.startsWith('flux');
}

export function createDeepgramAdapter(env: AsrEnvironment): ProviderAdapter {
  return {
    id: 'deepgram',
    capabilities,
    connect: (auth, options, signal) => connectDeepgram(env, auth, options, signal),
  };
}

async function connectDeepgram(env: AsrEnvironment, auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const secret = parseProtocolKey(auth.kind === 'apiKey' ? auth.key : auth.token);
  if (!secret.ok) throw secret.error;
  const protocols = auth.kind === 'apiKey' ? ['token', secret.value] : ['bearer', secret.value];
  const address = socketAddress(auth, `${serviceOrigin(env.endpoints(), 'deepgram', DEEPGRAM_ORIGIN).ws}${PATH}`);
  const url = `${address}${address.includes('?') ? '&' : '?'}${deepgramQuery(options)}`;
  const socket = await openProviderSocket(env, { kind: 'page', url, protocols }, signal);
  return DeepgramConnection.open(socket, env.clock, options.speakers);
}

export function deepgramQuery(options: ConnectOptions): string {
  const model = options.model ?? DEFAULT_MODEL;
  const query = new URLSearchParams({
    model,
    encoding: 'linear16',
    sample_rate: String(options.sampleRate),
    channels: '1',
    language: options.language,
    interim_results: 'true',
    punctuate: 'true',
    smart_format: 'true',
    endpointing: '300',
    utterance_end_ms: '1000',
  });
  if (options.speakers) query.set('diarize', 'true');
  if (takesKeyterms(model)) {
    for (const term of selectKeyterms(options.keyterms ?? [], KEYTERM_LIMITS).terms) query.append('keyterm', term);
  }
  for (const [name, value] of Object.entries(options.extra ?? {})) query.set(name, String(value));
  return query.toString();
}

class DeepgramConnection extends SocketConnection {
  private readonly reader: DeepgramReader;

  static open(socket: ProviderSocket, clock: AsrClock, speakers: boolean): DeepgramConnection {
    const connection = new DeepgramConnection(socket, clock, speakers);
    connection.start();
    return connection;
  }

  private constructor(socket: ProviderSocket, clock: AsrClock, speakers: boolean) {
    super(socket, clock);
    this.reader = new DeepgramReader(speakers);
  }

  readonly committedMs = (): number => this.reader.committedMs;

  finalize(): void {
    this.sendRaw('{"type":"Finalize"}');
  }

  protected endMessage(): string {
    return '{"type":"CloseStream"}';
  }

  protected override closeError(code: number): AsrError | null {
    return code === CLOSE_POLICY ? protocolError(`deepgram close ${code}`) : null;
  }

  protected handleMessage(raw: JsonObject): void {
    const message = readDeepgramMessage(raw);
    const emit = this.emit.bind(this);
    switch (message.type) {
      case 'Results':
        this.reader.results(message, emit);
        break;
      case 'UtteranceEnd':
        this.reader.utteranceEnd(message.lastWordEndMs, emit);
        break;
      case 'Metadata':
        this.markDone();
        break;
      case 'Error':
        this.fail(new AsrError('unknown', { retryable: true, detail: 'deepgram error' }));
        break;
      case 'other':
        break;
    }
  }
}
