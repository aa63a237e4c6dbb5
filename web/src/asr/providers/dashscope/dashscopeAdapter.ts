import type { AsrConnection, AuthRecord, Capabilities, ConnectOptions, ProviderAdapter } from '../../adapter';
import { AsrError, networkError } from '../../asrError';
import { parseDashscopeCredential } from '../../credentials';
import { serviceOrigin } from '../../endpoint';
import type { AsrClock, AsrEnvironment, TimerHandle } from '../../environment';
import { ownKeyText } from '../../ownKey';
import { randomHex } from '../../randomIds';
import { PacedConnection } from '../../socket/pacedConnection';
import { openProviderSocket, type ProviderSocket } from '../../socket/providerSocket';
import type { JsonObject } from '../../socket/socketConnection';
import { readDashscopeEvent, type DashscopeSentence } from './dashscopeMessage';
import { dashscopeOrigin } from './dashscopeOrigin';

// DashScope (Alibaba Bailian) realtime recognition: the key travels in a request
// header, so the socket is the host's; a run-task request opens a duplex task,
// paced binary PCM in 100 ms chunks follows once the task has started, and
// finish-task ends it.

const PATH = '/api-ws/v1/inference';
const DEFAULT_MODEL = 'fun-asr-realtime';
const CHUNK_MS = 100;
const START_WAIT_MS = 10_000;

const CAPABILITIES: Capabilities = Object.freeze({
  streaming: true,
  builtInTranslation: false,
  keyterms: false,
  ephemeralToken: false,
  partials: true,
  endpointing: true,
  speakerDiarization: false,
  languages: ['en'],
});

export function createDashscopeAdapter(env: AsrEnvironment): ProviderAdapter {
  return {
    id: 'dashscope',
    capabilities: () => CAPABILITIES,
    connect: (auth, options, signal) => connectDashscope(env, auth, options, signal),
  };
}

async function connectDashscope(env: AsrEnvironment, auth: AuthRecord, options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
  const text = ownKeyText(auth);
  if (!text.ok) throw text.error;
  const credential = parseDashscopeCredential(text.value);
  if (!credential.ok) throw credential.error;
  const documented = dashscopeOrigin(credential.value.workspace);
  if (!documented.ok) throw documented.error;
  const url = `${serviceOrigin(env.endpoints(), 'dashscope', documented.origin).ws}${PATH}`;
  const headers = { Authorization: `bearer ${credential.value.apiKey}` };
  const socket = await openProviderSocket(env, { kind: 'host', url, headers }, signal);
  const taskId = randomHex(env.randomBytes, 32);
  const connection = DashscopeConnection.open(socket, env.clock, options, taskId);
  await connection.started(runTask(options, taskId), signal);
  return connection;
}

function runTask(options: ConnectOptions, taskId: string): Record<string, unknown> {
  const model = options.model ?? DEFAULT_MODEL;
  return {
    header: { action: 'run-task', task_id: taskId, streaming: 'duplex' },
    payload: {
      task_group: 'audio',
      task: 'asr',
      function: 'recognition',
      model,
      parameters: {
        format: 'pcm',
        sample_rate: options.sampleRate,
        ...(model.startsWith('paraformer') ? { language_hints: [options.language] } : {}),
        max_sentence_silence: 800,
        ...options.extra,
      },
      input: {},
    },
  };
}

type StartWaiter = { readonly resolve: () => void; readonly reject: (error: AsrError) => void };

class DashscopeConnection extends PacedConnection {
  private waiter: StartWaiter | null = null;
  private latestFinalEndMs = 0;

  static open(socket: ProviderSocket, clock: AsrClock, options: ConnectOptions, taskId: string): DashscopeConnection {
    const connection = new DashscopeConnection(socket, clock, options.sampleRate, taskId);
    connection.start();
    return connection;
  }

  private constructor(
    socket: ProviderSocket,
    clock: AsrClock,
    sampleRate: number,
    private readonly taskId: string,
  ) {
    super(socket, clock, { sampleRate, chunkMs: CHUNK_MS });
  }

  readonly committedMs = (): number => this.latestFinalEndMs;

  /**
   * Sends the run-task request and settles once the service has started the task;
   * a failure, a close, an abort or 10 s of silence fail it and close the socket.
   */
  started(request: Record<string, unknown>, signal?: AbortSignal): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      let timer: TimerHandle | null = null;
      const settle = (error: AsrError | null) => {
        if (this.waiter === null) return;
        this.waiter = null;
        if (timer !== null) this.clock.clearTimeout(timer);
        signal?.removeEventListener('abort', onAbort);
        if (error === null) {
          resolve();
          return;
        }
        this.fail(error);
        reject(error);
      };
      const onAbort = () => settle(networkError('aborted'));
      this.waiter = { resolve: () => settle(null), reject: settle };
      timer = this.clock.setTimeout(() => settle(networkError('dashscope task-started timeout')), START_WAIT_MS);
      signal?.addEventListener('abort', onAbort);
      if (signal?.aborted === true) onAbort();
      else this.sendRaw(JSON.stringify(request));
    });
  }

  /** DashScope has no request to finish early; finish-task ends the stream. */
  finalize(): void {}

  protected endMessage(): string {
    return JSON.stringify({ header: { action: 'finish-task', task_id: this.taskId, streaming: 'duplex' }, payload: { input: {} } });
  }

  protected override closeError(code: number): AsrError | null {
    this.waiter?.reject(networkError(`dashscope closed ${code} before the task started`));
    return null;
  }

  protected handleMessage(raw: JsonObject): void {
    const message = readDashscopeEvent(raw);
    switch (message.event) {
      case 'task-started':
        this.waiter?.resolve();
        break;
      case 'task-failed': {
        const error = dashscopeError(message.errorCode);
        if (this.waiter !== null) this.waiter.reject(error);
        else this.fail(error);
        break;
      }
      case 'task-finished':
        this.markDone();
        break;
      case 'result-generated':
        if (message.sentence !== undefined) this.sentence(message.sentence);
        break;
      case 'other':
        break;
    }
  }

  private sentence(sentence: DashscopeSentence): void {
    const lastWordEndMs = sentence.words[sentence.words.length - 1]?.endMs;
    const endMs = sentence.endMs ?? Math.max(sentence.startMs, lastWordEndMs ?? 0);
    if (!sentence.sentenceEnd) {
      this.emit({ type: 'partial', text: sentence.text, startMs: sentence.startMs, endMs });
      return;
    }
    this.latestFinalEndMs = Math.max(this.latestFinalEndMs, endMs);
    const text = sentence.text.trim();
    if (text === '') {
      this.emit({ type: 'partial', text: '', startMs: endMs, endMs });
      return;
    }
    const words = sentence.words.map((word) => ({ ...word }));
    this.emit({ type: 'final', text, startMs: sentence.startMs, endMs, ...(words.length > 0 ? { words } : {}) });
    this.emit({ type: 'endpoint', tMs: endMs });
  }
}

const ERROR_CLASSES: ReadonlyArray<{ readonly pattern: RegExp; readonly code: 'auth' | 'quota' | 'protocol'; readonly retryable: boolean }> = [
  { pattern: /Unpurchased|NotActivated|Arrearage/, code: 'quota', retryable: false },
  { pattern: /ApiKey|Unauthorized|AccessDenied|Forbidden|NoPermission/, code: 'auth', retryable: false },
  { pattern: /Throttl|RateLimit|TooMany|Concurren/, code: 'quota', retryable: true },
  { pattern: /Quota|Insufficient|Balance/, code: 'quota', retryable: false },
  { pattern: /Invalid|Parameter|Unsupported|ModelNotFound|BadRequest/, code: 'protocol', retryable: false },
];

/** DashScope's error code texts, matched in this order; the first class that matches decides. */
export function dashscopeError(errorCode: string): AsrError {
  // Codes are short identifiers; anything else is not repeated into the message.
  const detail = `dashscope ${/^[\w.-]{1,80}$/.test(errorCode) ? errorCode : 'task-failed'}`;
  const match = ERROR_CLASSES.find((entry) => entry.pattern.test(errorCode));
  return match === undefined ? networkError(detail) : new AsrError(match.code, { detail, retryable: match.retryable });
}
