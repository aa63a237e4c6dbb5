import { randomBytes, randomUUID } from 'node:crypto';
import type { OperationName } from './gatewayContract.ts';

// How the fake gateway serves each operation once a request passed the contract
// checks: keys, usage, file transcription jobs, models, the catalogue, intake.

export interface Account {
  readonly token: string;
  readonly username: string;
  disabled: boolean;
}

export interface Answer {
  readonly status: number;
  readonly body?: unknown;
  readonly headers?: Readonly<Record<string, string>>;
  /** Server-sent events, written one after the other. */
  readonly events?: readonly string[];
}

export interface FileJob {
  readonly id: string;
  readonly bytes: number;
  readonly chunkBytes: number;
  received: number;
  state: 'receiving' | 'queued' | 'processing' | 'completed' | 'cancelled';
}

export interface GatewayData {
  readonly version: string;
  readonly models: string[];
  readonly catalogue: { readonly etag: string; readonly data: Record<string, unknown> };
  readonly jobs: Map<string, FileJob>;
  /** What the intake operations received, newest last. */
  readonly usage: unknown[];
  readonly telemetry: unknown[];
  readonly reports: unknown[];
  /** The WebSocket address handed out with keys. */
  readonly socketUrl: string;
  /** Recognition keys handed out, oldest first, for provider fakes to accept. */
  readonly recognitionKeys: string[];
  readonly chatText: string;
}

export interface OperationRequest {
  readonly account: Account | null;
  readonly query: URLSearchParams;
  readonly headers: Readonly<Record<string, string | string[] | undefined>>;
  readonly body: unknown;
  readonly bytes: Buffer;
}

export const CHUNK_BYTES = 4;
const KEY_LIFETIME_MS = 10 * 60_000;
const MAX_SESSION_SECONDS = 3600;

export const errorAnswer = (status: number, code: string): Answer => ({ status, body: { error: { code, message: code } } });
const ok = (body: unknown): Answer => ({ status: 200, body });

function temporaryKey(socketUrl: string) {
  return {
    api_key: `temp-${randomBytes(12).toString('hex')}`,
    expires_at: new Date(Date.now() + KEY_LIFETIME_MS).toISOString(),
    ws_url: socketUrl,
  };
}

type Handler = (data: GatewayData, request: OperationRequest) => Answer;

const fields = (request: OperationRequest) => request.body as Record<string, unknown>;

export const HANDLERS: Readonly<Record<OperationName, Handler>> = {
  health: (data) => ok({ ok: true, version: data.version }),
  logout: () => ok({}),
  ttsKey: (data) => ok(temporaryKey(data.socketUrl)),
  asrKey: (data) => {
    const key = temporaryKey(data.socketUrl);
    data.recognitionKeys.push(key.api_key);
    return ok({ ...key, session_seconds: 0, max_session_seconds: MAX_SESSION_SECONDS, key_ref: randomBytes(9).toString('base64url') });
  },
  asrUsage: (data, request) => {
    data.usage.push(request.body);
    return ok(request.account?.disabled === true ? { disabled: true } : {});
  },
  fileStart: (data, request) => {
    const id = randomUUID();
    data.jobs.set(id, { id, bytes: fields(request)['bytes'] as number, chunkBytes: CHUNK_BYTES, received: 0, state: 'receiving' });
    return ok({ id, chunk_bytes: CHUNK_BYTES });
  },
  fileChunk: (data, request) => {
    const job = data.jobs.get(request.query.get('id') ?? '');
    if (job === undefined) return errorAnswer(404, 'not.found');
    const offset = Number(request.query.get('offset'));
    const fits = job.state === 'receiving' && offset === job.received && request.bytes.length <= job.chunkBytes;
    if (!fits || job.received + request.bytes.length > job.bytes) return errorAnswer(400, 'request.invalid');
    job.received += request.bytes.length;
    return ok({ received: job.received });
  },
  fileSubmit: (data, request) => {
    const job = data.jobs.get(fields(request)['id'] as string);
    if (job === undefined) return errorAnswer(404, 'not.found');
    if (job.received !== job.bytes) return errorAnswer(400, 'request.invalid');
    job.state = 'queued';
    return ok({ status: job.state });
  },
  fileStatus: (data, request) => {
    const job = data.jobs.get(request.query.get('id') ?? '');
    if (job === undefined) return errorAnswer(404, 'not.found');
    // Each poll moves a submitted job one step on.
    if (job.state === 'queued') job.state = 'processing';
    else if (job.state === 'processing') job.state = 'completed';
    if (job.state === 'completed') return ok({ status: 'completed', audio_duration_ms: 1200, tokens: FILE_TOKENS });
    if (job.state === 'cancelled') return ok({ status: 'cancelled', error: 'cancelled_by_user' });
    return ok({ status: job.state });
  },
  fileCancel: (data, request) => {
    const job = data.jobs.get(fields(request)['id'] as string);
    if (job !== undefined) job.state = 'cancelled';
    return ok({});
  },
  models: (data) => ok({ object: 'list', data: data.models.map((id) => ({ id, object: 'model' })) }),
  chat: (data, request) => chatStream(fields(request)['model'] as string, data.chatText),
  modelDefaults: (data, request) => {
    if (request.headers['if-none-match'] === data.catalogue.etag) return { status: 304 };
    return { status: 200, body: data.catalogue.data, headers: { ETag: data.catalogue.etag } };
  },
  telemetry: (data, request) => {
    data.telemetry.push(request.body);
    return ok({ ok: true });
  },
  report: (data, request) => {
    data.reports.push(request.body);
    return ok({ ok: true });
  },
};

const FILE_TOKENS = [
  { text: 'The', start_ms: 0, end_ms: 200, confidence: 0.98, is_final: true, language: 'en', speaker: '1' },
  { text: ' kernel', start_ms: 200, end_ms: 600, confidence: 0.95, is_final: true, language: 'en', speaker: '1' },
  { text: '.', start_ms: 600, end_ms: 640, confidence: 0.99, is_final: true, language: 'en', speaker: '1' },
];

/** An OpenAI-compatible completion stream that says `text` in two pieces. */
function chatStream(model: string, text: string): Answer {
  const half = Math.ceil(text.length / 2);
  const chunk = (delta: object, finish: string | null) => ({ id: 'chatcmpl-fake', object: 'chat.completion.chunk', model, choices: [{ index: 0, delta, finish_reason: finish }] });
  return {
    status: 200,
    headers: { 'Content-Type': 'text/event-stream' },
    events: [
      JSON.stringify(chunk({ role: 'assistant', content: text.slice(0, half) }, null)),
      JSON.stringify(chunk({ content: text.slice(half) }, null)),
      JSON.stringify(chunk({}, 'stop')),
      JSON.stringify({ id: 'chatcmpl-fake', object: 'chat.completion.chunk', model, choices: [], usage: { prompt_tokens: 12, completion_tokens: 4 } }),
      '[DONE]',
    ],
  };
}
