// Readers for the fields of a gateway answer. Each gives the value when it has the
// promised type and fits its limits, else null; an operation that meets a null in a
// required field rejects the whole answer, so a malformed answer changes nothing.

export type Fields = Readonly<Record<string, unknown>>;

export function isRecord(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function textField(fields: Fields, key: string, minChars: number, maxChars: number): string | null {
  const value = fields[key];
  if (typeof value !== 'string') return null;
  return value.length >= minChars && value.length <= maxChars ? value : null;
}

/** A finite number no smaller than `min`. */
export function numberField(fields: Fields, key: string, min: number): number | null {
  const value = fields[key];
  return typeof value === 'number' && Number.isFinite(value) && value >= min ? value : null;
}

/** A safe integer no smaller than `min`. */
export function integerField(fields: Fields, key: string, min: number): number | null {
  const value = fields[key];
  return Number.isSafeInteger(value) && (value as number) >= min ? (value as number) : null;
}

/** True, false, or null when present with another type; `absent` when left out. */
export function flagField(fields: Fields, key: string, absent: boolean): boolean | null {
  const value = fields[key];
  if (value === undefined) return absent;
  return typeof value === 'boolean' ? value : null;
}

export function oneOfField<T extends string>(fields: Fields, key: string, allowed: readonly T[]): T | null {
  const value = fields[key];
  return typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : null;
}

const LOCAL_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);

/** A WebSocket address to connect a provider to: wss, or plain ws to this machine only. */
export function socketUrlField(fields: Fields, key: string, maxChars: number): string | null {
  const text = textField(fields, key, 1, maxChars);
  if (text === null) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  const secure = url.protocol === 'wss:' || (url.protocol === 'ws:' && LOCAL_HOSTS.has(url.hostname));
  return secure && url.username === '' && url.password === '' ? text : null;
}

// An instant with its offset: "2026-05-01T12:00:00Z", "2026-05-01T14:00:00.250+02:00".
const INSTANT = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d{1,9})?(?:Z|[+-]\d{2}:\d{2})$/;

/** An ISO 8601 instant with its offset, as Unix milliseconds. */
export function instantField(fields: Fields, key: string): number | null {
  const text = textField(fields, key, 1, 40);
  if (text === null || !INSTANT.test(text)) return null;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : null;
}
