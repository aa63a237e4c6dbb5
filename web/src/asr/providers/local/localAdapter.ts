import type { AsrConnection, Capabilities, ConnectOptions, ProbeResult, ProviderAdapter } from '../../adapter';
import { AsrError, networkError } from '../../asrError';
import type { AsrClock, AsrEnvironment, LocalRecognizerRoute, TimerHandle } from '../../environment';
import { selectKeyterms } from '../../keyterms';
import { openProviderSocket, type ProviderSocket } from '../../socket/providerSocket';
import { SocketConnection, type JsonObject } from '../../socket/socketConnection';
import { readLocalMessage, type TermCounts } from './localMessage';

// The recogniser built into the host: no account and no network. It speaks a
// small protocol of its own over a WebSocket route of the host: a start
// message with the key terms, binary PCM, then JSON results.

const KEYTERM_LIMITS = { maxTerms: 100 } as const;
/** Ending an utterance searches it again, which takes a moment on a slow machine. */
const CLOSE_WAIT_MS = 5000;
/** Loading the model takes seconds; a probe waits this long for it. */
const PROBE_TIMEOUT_MS = 20_000;

const CAPABILITIES: Capabilities = {
  streaming: true,
  builtInTranslation: false,
  keyterms: true,
  keytermLimits: KEYTERM_LIMITS,
  ephemeralToken: false,
  partials: true,
  endpointing: true,
  speakerDiarization: false,
  languages: ['en'],
};

export function createLocalAdapter(env: AsrEnvironment): ProviderAdapter {
  return {
    id: 'local',
    capabilities: () => CAPABILITIES,
    // No credential: whatever auth the caller holds is not used.
    connect: (_auth, options, signal) => connectLocal(env, options, signal),
    probe: (_auth, { signal }) => probeLocal(env, signal),
  };
}

async function openLocal(env: AsrEnvironment, keyterms: readonly string[], signal?: AbortSignal): Promise<ProviderSocket> {
  const route = routeOf(env);
  const socket = await openProviderSocket(env, { kind: 'page', url: route.url, protocols: route.protocols }, signal);
  socket.send(JSON.stringify({ type: 'start', keyterms }));
  return socket;
}

function routeOf(env: AsrEnvironment): LocalRecognizerRoute {
  if (env.localRecognizer === undefined) throw new AsrError('unsupported', { detail: 'no built-in recogniser' });
  return env.localRecognizer;
}

async function connectLocal(env: AsrEnvironment, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const selection = selectKeyterms(options.keyterms ?? [], KEYTERM_LIMITS);
  const socket = await openLocal(env, selection.terms, signal);
  return LocalConnection.open(socket, env.clock, (counts) =>
    options.onContext?.({
      provider: 'local',
      termsOffered: (options.keyterms ?? []).length,
      termsSent: counts.sent,
      translationTermsOffered: 0,
      translationTermsSent: 0,
      generalChars: 0,
      tokens: 0,
      limit: 0,
      budget: 0,
    }),
  );
}

class LocalConnection extends SocketConnection {
  static open(socket: ProviderSocket, clock: AsrClock, onReady: (counts: TermCounts) => void): LocalConnection {
    const connection = new LocalConnection(socket, clock, onReady);
    connection.start();
    return connection;
  }

  private constructor(
    socket: ProviderSocket,
    clock: AsrClock,
    private readonly onReady: (counts: TermCounts) => void,
  ) {
    super(socket, clock, CLOSE_WAIT_MS);
  }

  finalize(): void {
    this.sendRaw('{"type":"finalize"}');
  }

  protected endMessage(): string {
    return '{"type":"end"}';
  }

  protected handleMessage(raw: JsonObject): void {
    const message = readLocalMessage(raw);
    switch (message.type) {
      case 'ready':
        this.onReady(message.keyterms);
        break;
      case 'partial':
        this.emit({ type: 'partial', text: message.text, startMs: message.startMs, endMs: message.endMs });
        break;
      case 'final':
        this.emit({ type: 'final', text: message.text, startMs: message.startMs, endMs: message.endMs, words: message.words });
        break;
      case 'endpoint':
        this.emit({ type: 'endpoint', tMs: message.tMs });
        break;
      case 'finalized':
        this.emit({ type: 'finalized' });
        break;
      case 'error':
        this.fail(new AsrError(message.code, { retryable: message.retryable, detail: message.message }));
        break;
    }
  }
}

/** Opens the route and waits until the model is loaded ("ready") or refused ("error"). */
async function probeLocal(env: AsrEnvironment, signal?: AbortSignal): Promise<ProbeResult> {
  let socket: ProviderSocket;
  try {
    socket = await openLocal(env, [], signal);
  } catch (failure) {
    return { ok: false, error: failure instanceof AsrError ? failure : networkError('connect') };
  }
  const result = await new Promise<ProbeResult>((resolve) => {
    const timer: TimerHandle = env.clock.setTimeout(() => resolve({ ok: false, error: networkError('timeout') }), PROBE_TIMEOUT_MS);
    const settle = (outcome: ProbeResult) => {
      env.clock.clearTimeout(timer);
      resolve(outcome);
    };
    socket.attach({
      message: (data) => settle(probeOutcome(data)),
      close: () => settle({ ok: false, error: networkError('closed') }),
    });
  });
  socket.close(1000);
  return result;
}

function probeOutcome(data: string | ArrayBuffer): ProbeResult {
  try {
    const message = typeof data === 'string' ? readLocalMessage(JSON.parse(data) as JsonObject) : null;
    if (message?.type === 'ready') return { ok: true };
    if (message?.type === 'error') return { ok: false, error: new AsrError(message.code, { retryable: message.retryable, detail: message.message }) };
  } catch {
    // Falls through: anything else from the host is a protocol failure.
  }
  return { ok: false, error: new AsrError('protocol', { detail: 'local probe' }) };
}
