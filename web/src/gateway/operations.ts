import {
  readAccepted,
  readFileStart,
  readFileState,
  readFileStatus,
  readHealth,
  readModels,
  readReceived,
  readRecognitionKey,
  readTemporaryKey,
  readUsage,
  type FileStartAnswer,
  type FileState,
  type FileStatusAnswer,
  type HealthAnswer,
  type RecognitionKeyAnswer,
  type TemporaryKey,
  type UsageAnswer,
} from './answers';
import { isRecord } from './answerFields';
import type { Operation, RequestBody } from './operation';
import type { Delivered } from './send';

// The gateway's operations: path, method, and what the client adds to each
// (token, idempotency id, retries, timeout, quietness), as data for `runOperation`.

/** Marks an answer to a write that the service had already carried out ("x-vorn-replay: 1"). */
export interface Replay {
  readonly replayed: boolean;
}

export interface RecognitionKeyRequest {
  /** The recording session the key is for. */
  readonly session: string;
  /** The estimated size of the recognition context, in tokens. */
  readonly contextTokens: number;
  /** References of earlier keys whose connection failed. */
  readonly abandoned?: readonly string[];
}

export interface UsageReport {
  readonly session: string;
  readonly seq: number;
  readonly seconds: number;
  /** Left out when the provider does not count them. */
  readonly outputTokens?: number;
  readonly final: boolean;
  /** The idempotency id; the same for every resend of this report. */
  readonly requestId: string;
}

export interface FileStartRequest {
  readonly bytes: number;
  readonly durationMs: number;
  readonly translate: boolean;
  readonly translateTo?: string;
  readonly languageHints?: readonly string[];
  readonly speakers: boolean;
}

/** A problem report as the reporting feature builds it; the client reads only its id. */
export type ProblemReport = Readonly<Record<string, unknown>> & { readonly id: string };

export type ModelDefaultsAnswer =
  | { readonly changed: false }
  /** `data` is checked by the model catalogue, which owns its rules. */
  | { readonly changed: true; readonly etag: string | null; readonly data: Readonly<Record<string, unknown>> };

const ETAG_MAX_CHARS = 200;
const OCTET_STREAM = 'application/octet-stream';

const replayOf = (delivered: Delivered): Replay => ({ replayed: delivered.headers.get('x-vorn-replay') === '1' });

/** Reads the body, then adds the replay mark of the answer. */
function withReplay<T extends object>(read: (body: unknown) => T | null): (delivered: Delivered) => (T & Replay) | null {
  return (delivered) => {
    const value = read(delivered.body);
    return value === null ? null : { ...value, ...replayOf(delivered) };
  };
}

const json = (value: unknown): RequestBody => ({ kind: 'json', value });

export const health = (): Operation<HealthAnswer> => ({
  name: 'health', method: 'GET', path: '/health', auth: 'none', retries: false, timeoutMs: 5000, quiet: false,
  read: (delivered) => readHealth(delivered.body),
});

export const logout = (): Operation<true> => ({
  name: 'logout', method: 'POST', path: '/logout', auth: 'evenWhenBlocked', retries: false, timeoutMs: 3000, quiet: true,
  body: json({}), read: () => true,
});

/** A text-to-speech key for `chars` characters. */
export const ttsKey = (chars: number): Operation<TemporaryKey & Replay> => ({
  name: 'ttsKey', method: 'POST', path: '/tts/key', auth: 'account', retries: true, quiet: false,
  write: { requestId: null, freshIdOnDuplicate: true },
  body: json({ chars: Number.isFinite(chars) ? Math.max(1, Math.round(chars)) : 1 }),
  read: withReplay(readTemporaryKey),
});

export const asrKey = (request: RecognitionKeyRequest): Operation<RecognitionKeyAnswer & Replay> => ({
  name: 'asrKey', method: 'POST', path: '/asr/key', auth: 'account', retries: true, quiet: false,
  write: { requestId: null, freshIdOnDuplicate: true },
  body: json({
    session: request.session,
    context_tokens: Number.isFinite(request.contextTokens) ? Math.max(0, Math.round(request.contextTokens)) : 0,
    ...(request.abandoned !== undefined && request.abandoned.length > 0 ? { abandoned: request.abandoned } : {}),
  }),
  read: withReplay(readRecognitionKey),
});

export const asrUsage = (report: UsageReport, timeoutMs?: number): Operation<UsageAnswer & Replay> => ({
  name: 'asrUsage', method: 'POST', path: '/asr/usage', auth: 'account', retries: true, quiet: false,
  write: { requestId: report.requestId, freshIdOnDuplicate: false },
  ...(timeoutMs === undefined ? {} : { timeoutMs }),
  body: json({
    session: report.session,
    seq: report.seq,
    seconds: report.seconds,
    ...(report.outputTokens === undefined ? {} : { output_tokens: report.outputTokens }),
    final: report.final,
  }),
  read: withReplay(readUsage),
});

export const fileStart = (request: FileStartRequest): Operation<FileStartAnswer> => ({
  name: 'fileStart', method: 'POST', path: '/asr/file/start', auth: 'account', retries: false, quiet: false,
  body: json({
    bytes: request.bytes,
    duration_ms: request.durationMs,
    translate: request.translate,
    ...(request.translateTo === undefined ? {} : { translate_to: request.translateTo }),
    ...(request.languageHints === undefined ? {} : { language_hints: request.languageHints }),
    speakers: request.speakers,
  }),
  read: (delivered) => readFileStart(delivered.body),
});

/** Uploads `bytes` at `offset`; gives the offset the next chunk continues at. */
export const fileChunk = (id: string, offset: number, bytes: Uint8Array<ArrayBuffer>): Operation<number> => ({
  name: 'fileChunk', method: 'POST', path: `/asr/file/chunk?id=${encodeURIComponent(id)}&offset=${offset}`,
  auth: 'account', retries: true, timeoutMs: 120_000, quiet: true,
  body: { kind: 'raw', bytes, type: OCTET_STREAM, gzip: false },
  read: (delivered) => readReceived(delivered.body),
});

export const fileSubmit = (id: string): Operation<FileState> => ({
  name: 'fileSubmit', method: 'POST', path: '/asr/file/submit', auth: 'account', retries: true, quiet: false,
  body: json({ id }), read: (delivered) => readFileState(delivered.body),
});

export const fileStatus = (id: string): Operation<FileStatusAnswer> => ({
  name: 'fileStatus', method: 'GET', path: `/asr/file/status?id=${encodeURIComponent(id)}`,
  auth: 'evenWhenBlocked', retries: true, timeoutMs: 60_000, quiet: true,
  read: (delivered) => readFileStatus(delivered.body),
});

export const fileCancel = (id: string): Operation<true> => ({
  name: 'fileCancel', method: 'POST', path: '/asr/file/cancel', auth: 'evenWhenBlocked', retries: false, quiet: true,
  body: json({ id }), read: () => true,
});

export const models = (): Operation<string[]> => ({
  name: 'models', method: 'GET', path: '/llm/v1/models', auth: 'account', retries: true, quiet: false,
  read: (delivered) => readModels(delivered.body),
});

/** The model catalogue, unless the service's copy still has the tag `etag`. */
export const modelDefaults = (etag: string | null): Operation<ModelDefaultsAnswer> => ({
  name: 'modelDefaults', method: 'GET', path: '/model-defaults', auth: 'none', retries: false, quiet: true,
  ...(etag === null ? {} : { headers: { 'If-None-Match': etag } }),
  acceptNotModified: true,
  read: readModelDefaults,
});

/** A usage summary, compressed when the page could; `requestId` is the caller's idempotency id. */
export const telemetry = (payload: RequestBody, requestId: string): Operation<Replay> => ({
  name: 'telemetry', method: 'POST', path: '/telemetry', auth: 'account', retries: false, quiet: true,
  write: { requestId, freshIdOnDuplicate: false },
  body: payload, read: withReplay(readAccepted),
});

/** A problem report, sent under its own id. */
export const report = (problem: ProblemReport): Operation<Replay> => ({
  name: 'report', method: 'POST', path: '/report', auth: 'account', retries: false, timeoutMs: 20_000, quiet: true,
  write: { requestId: problem.id, freshIdOnDuplicate: false },
  body: json(problem), read: withReplay(readAccepted),
});

function readModelDefaults(delivered: Delivered): ModelDefaultsAnswer | null {
  if (delivered.status === 304) return { changed: false };
  if (!isRecord(delivered.body)) return null;
  const etag = delivered.headers.get('etag');
  const usableTag = etag !== null && etag.length <= ETAG_MAX_CHARS && /^[\x21-\x7e]+$/.test(etag) ? etag : null;
  return { changed: true, etag: usableTag, data: delivered.body };
}
