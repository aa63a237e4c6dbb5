import { AsrError } from './asrError';

// Most providers take one API key. A few need several values, which the settings
// view stores as one JSON text in the provider's secret; they are read and
// checked here, before any network traffic, so a bad credential fails with "auth".

export interface TencentCredential {
  readonly appId: string;
  readonly secretId: string;
  readonly secretKey: string;
}

export interface XfyunCredential {
  readonly appId: string;
  readonly apiKey: string;
  /** Only for file transcription. */
  readonly fileSecretKey?: string;
}

export interface DashscopeCredential {
  readonly apiKey: string;
  readonly workspace?: string;
}

export type VolcengineCredential = { readonly apiKey: string } | { readonly appId: string; readonly accessToken: string };

export type Parsed<T> = { readonly ok: true; readonly value: T } | { readonly ok: false; readonly error: AsrError };

/** The detail never quotes the credential. */
const invalid = (what: string): Parsed<never> => ({ ok: false, error: new AsrError('auth', { detail: `credential ${what}` }) });

/** A single key: the trimmed text, which must not be empty. */
export function parseApiKey(text: string): Parsed<string> {
  const key = text.trim();
  return key === '' ? invalid('missing') : { ok: true, value: key };
}

// A subprotocol is an HTTP token: letters, digits and these marks. The page's
// WebSocket throws on anything else before a byte goes out.
const PROTOCOL_TOKEN = /^[!#$%&'*+.^_`|~0-9A-Za-z-]+$/;

/** A key that travels as a WebSocket subprotocol (Soniox, Deepgram): a single key that is also a token. */
export function parseProtocolKey(text: string): Parsed<string> {
  const key = parseApiKey(text);
  return !key.ok || PROTOCOL_TOKEN.test(key.value) ? key : invalid('not usable as a subprotocol');
}

export function parseTencentCredential(text: string): Parsed<TencentCredential> {
  const form = formOf(text);
  if (form.kind !== 'json') return invalid('unreadable');
  const { fields } = form;
  const appId = field(fields, 'appId');
  const secretId = field(fields, 'secretId');
  const secretKey = field(fields, 'secretKey');
  if (appId === undefined || !/^\d+$/.test(appId)) return invalid('appId');
  if (secretId === undefined || secretKey === undefined) return invalid('incomplete');
  return { ok: true, value: { appId, secretId, secretKey } };
}

export function parseXfyunCredential(text: string): Parsed<XfyunCredential> {
  const form = formOf(text);
  if (form.kind !== 'json') return invalid('unreadable');
  const { fields } = form;
  const appId = field(fields, 'appId');
  const apiKey = field(fields, 'apiKey');
  const fileSecretKey = field(fields, 'fileSecretKey');
  if (appId === undefined || apiKey === undefined) return invalid('incomplete');
  return { ok: true, value: { appId, apiKey, ...(fileSecretKey === undefined ? {} : { fileSecretKey }) } };
}

export function parseDashscopeCredential(text: string): Parsed<DashscopeCredential> {
  const form = formOf(text);
  if (form.kind === 'broken') return invalid('unreadable');
  if (form.kind === 'plain') {
    const key = parseApiKey(text);
    return key.ok ? { ok: true, value: { apiKey: key.value } } : key;
  }
  const { fields } = form;
  const apiKey = field(fields, 'apiKey');
  const workspace = field(fields, 'workspace');
  if (apiKey === undefined) return invalid('incomplete');
  return { ok: true, value: { apiKey, ...(workspace === undefined ? {} : { workspace }) } };
}

const VOLCENGINE_PLAIN_KEY = /^[A-Za-z0-9_-]{16,128}$/;

export function parseVolcengineCredential(text: string): Parsed<VolcengineCredential> {
  const form = formOf(text);
  if (form.kind === 'broken') return invalid('unreadable');
  if (form.kind === 'plain') {
    const key = text.trim();
    return VOLCENGINE_PLAIN_KEY.test(key) ? { ok: true, value: { apiKey: key } } : invalid('unreadable');
  }
  const { fields } = form;
  const apiKey = field(fields, 'apiKey');
  if (apiKey !== undefined) return { ok: true, value: { apiKey } };
  const appId = field(fields, 'appId');
  const accessToken = field(fields, 'accessToken');
  if (appId === undefined || accessToken === undefined) return invalid('incomplete');
  return { ok: true, value: { appId, accessToken } };
}

type Form = { readonly kind: 'plain' } | { readonly kind: 'broken' } | { readonly kind: 'json'; readonly fields: Readonly<Record<string, unknown>> };

/** A credential text is JSON when it starts with "{"; a broken one is never taken as a plain key. */
function formOf(text: string): Form {
  const trimmed = text.trim();
  if (!trimmed.startsWith('{')) return { kind: 'plain' };
  try {
    const value: unknown = JSON.parse(trimmed);
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? { kind: 'json', fields: value as Record<string, unknown> }
      : { kind: 'broken' };
  } catch {
    return { kind: 'broken' };
  }
}

/** A non-empty trimmed string field, else undefined. */
function field(fields: Readonly<Record<string, unknown>>, name: string): string | undefined {
  const value = fields[name];
  if (typeof value !== 'string') return undefined;
  const trimmed = value.trim();
  return trimmed === '' ? undefined : trimmed;
}
