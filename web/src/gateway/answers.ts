import {
  flagField,
  instantField,
  integerField,
  isRecord,
  numberField,
  oneOfField,
  socketUrlField,
  textField,
  type Fields,
} from './answerFields';
import { readTokens, type RecognitionToken } from './fileTokens';

// What each gateway operation gives its caller, read field by field from the answer.
// A reader returns null for an answer that breaks its promise; the request then
// fails with `protocol`. Optional fields that are out of range are left out.

const API_KEY_MAX_CHARS = 1024;
const WS_URL_MAX_CHARS = 300;
const VERSION_MAX_CHARS = 64;
const FILE_ID_MAX_CHARS = 64;
const FILE_ERROR_MAX_CHARS = 64;
const MODEL_ID_MAX_CHARS = 100;
const MAX_MODELS = 500;
const KEY_REF = /^[A-Za-z0-9_-]{12}$/;

export interface HealthAnswer {
  readonly ok: boolean;
  /** Empty when the service did not say. */
  readonly version: string;
}

/** A short-lived provider key issued by the gateway. */
export interface TemporaryKey {
  readonly apiKey: string;
  /** Unix milliseconds. */
  readonly expiresAt: number;
  readonly wsUrl: string;
}

export interface RecognitionKeyAnswer extends TemporaryKey {
  readonly sessionSeconds?: number;
  readonly maxSessionSeconds?: number;
  /** Names the key when its connection fails, so the next request can say it was abandoned. */
  readonly keyRef?: string;
}

export interface UsageAnswer {
  /** The account was disabled meanwhile. */
  readonly disabled: boolean;
}

export interface FileStartAnswer {
  readonly id: string;
  readonly chunkBytes: number;
}

export const FILE_STATES = ['receiving', 'uploading', 'queued', 'processing', 'completed', 'error', 'cancelled'] as const;
export type FileState = (typeof FILE_STATES)[number];

export type FileStatusAnswer =
  | { readonly status: 'receiving' | 'uploading' | 'queued' | 'processing' }
  | { readonly status: 'completed'; readonly audioDurationMs: number; readonly tokens: readonly RecognitionToken[] }
  | { readonly status: 'error' | 'cancelled'; readonly error: string };

export function readHealth(body: unknown): HealthAnswer | null {
  if (!isRecord(body) || typeof body['ok'] !== 'boolean') return null;
  const version = body['version'] === undefined ? '' : textField(body, 'version', 0, VERSION_MAX_CHARS);
  return version === null ? null : { ok: body['ok'], version };
}

export function readTemporaryKey(body: unknown): TemporaryKey | null {
  if (!isRecord(body)) return null;
  const apiKey = textField(body, 'api_key', 1, API_KEY_MAX_CHARS);
  const expiresAt = instantField(body, 'expires_at');
  const wsUrl = socketUrlField(body, 'ws_url', WS_URL_MAX_CHARS);
  if (apiKey === null || expiresAt === null || wsUrl === null) return null;
  return { apiKey, expiresAt, wsUrl };
}

export function readRecognitionKey(body: unknown): RecognitionKeyAnswer | null {
  const key = readTemporaryKey(body);
  if (key === null || !isRecord(body)) return null;
  const sessionSeconds = numberField(body, 'session_seconds', 0);
  const maxSessionSeconds = numberField(body, 'max_session_seconds', 0);
  const keyRef = typeof body['key_ref'] === 'string' && KEY_REF.test(body['key_ref']) ? body['key_ref'] : null;
  return {
    ...key,
    ...(sessionSeconds === null ? {} : { sessionSeconds }),
    ...(maxSessionSeconds === null || maxSessionSeconds === 0 ? {} : { maxSessionSeconds }),
    ...(keyRef === null ? {} : { keyRef }),
  };
}

export function readUsage(body: unknown): UsageAnswer | null {
  if (!isRecord(body)) return null;
  const disabled = flagField(body, 'disabled', false);
  return disabled === null ? null : { disabled };
}

export function readFileStart(body: unknown): FileStartAnswer | null {
  if (!isRecord(body)) return null;
  const id = textField(body, 'id', 1, FILE_ID_MAX_CHARS);
  const chunkBytes = integerField(body, 'chunk_bytes', 1);
  return id === null || chunkBytes === null ? null : { id, chunkBytes };
}

/** The offset the next chunk continues at. */
export function readReceived(body: unknown): number | null {
  return isRecord(body) ? integerField(body, 'received', 0) : null;
}

export function readFileState(body: unknown): FileState | null {
  return isRecord(body) ? oneOfField(body, 'status', FILE_STATES) : null;
}

export function readFileStatus(body: unknown): FileStatusAnswer | null {
  const status = readFileState(body);
  if (status === null || !isRecord(body)) return null;
  switch (status) {
    case 'completed':
      return readCompleted(body);
    case 'error':
    case 'cancelled':
      return { status, error: fileErrorOf(body) };
    default:
      return { status };
  }
}

function readCompleted(body: Fields): FileStatusAnswer | null {
  const audioDurationMs = numberField(body, 'audio_duration_ms', 0);
  const tokens = readTokens(body['tokens']);
  return audioDurationMs === null || tokens === null ? null : { status: 'completed', audioDurationMs, tokens };
}

/** The service's reason for a failed job; one that is missing or overlong reads as "unknown". */
function fileErrorOf(body: Fields): string {
  return textField(body, 'error', 1, FILE_ERROR_MAX_CHARS) ?? 'unknown';
}

/** The gateway's model ids, each once, in the order given. */
export function readModels(body: unknown): string[] | null {
  if (!isRecord(body) || !Array.isArray(body['data'])) return null;
  const ids = new Set<string>();
  for (const entry of body['data'] as unknown[]) {
    const id = isRecord(entry) ? textField(entry, 'id', 1, MODEL_ID_MAX_CHARS) : null;
    if (id !== null) ids.add(id);
    if (ids.size === MAX_MODELS) break;
  }
  return [...ids];
}

/** The intake operations answer `ok: true` once they hold what was sent. */
export function readAccepted(body: unknown): Readonly<Record<string, never>> | null {
  return isRecord(body) && body['ok'] === true ? {} : null;
}
