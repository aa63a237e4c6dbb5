import type { IncomingHttpHeaders } from 'node:http';

// What the fake gateway demands of every request, taken from the client's side of
// the contract: the headers each operation must carry and the fields of its body.
// A breach is recorded as a problem (tests expect none) and answered as the real
// service would, with 400 "request.invalid".

export type OperationName =
  | 'health'
  | 'logout'
  | 'ttsKey'
  | 'asrKey'
  | 'asrUsage'
  | 'fileStart'
  | 'fileChunk'
  | 'fileSubmit'
  | 'fileStatus'
  | 'fileCancel'
  | 'models'
  | 'chat'
  | 'modelDefaults'
  | 'telemetry'
  | 'report';

export interface Route {
  readonly operation: OperationName;
  readonly auth: boolean;
  /** Carries "X-Vorn-Request". */
  readonly write: boolean;
  /** The body's content type; none for a request without a body. */
  readonly bodyType: 'json' | 'octets' | null;
}

const ROUTES: Readonly<Record<string, Route>> = {
  'GET /health': { operation: 'health', auth: false, write: false, bodyType: null },
  'POST /logout': { operation: 'logout', auth: true, write: false, bodyType: 'json' },
  'POST /tts/key': { operation: 'ttsKey', auth: true, write: true, bodyType: 'json' },
  'POST /asr/key': { operation: 'asrKey', auth: true, write: true, bodyType: 'json' },
  'POST /asr/usage': { operation: 'asrUsage', auth: true, write: true, bodyType: 'json' },
  'POST /asr/file/start': { operation: 'fileStart', auth: true, write: false, bodyType: 'json' },
  'POST /asr/file/chunk': { operation: 'fileChunk', auth: true, write: false, bodyType: 'octets' },
  'POST /asr/file/submit': { operation: 'fileSubmit', auth: true, write: false, bodyType: 'json' },
  'GET /asr/file/status': { operation: 'fileStatus', auth: true, write: false, bodyType: null },
  'POST /asr/file/cancel': { operation: 'fileCancel', auth: true, write: false, bodyType: 'json' },
  'GET /llm/v1/models': { operation: 'models', auth: true, write: false, bodyType: null },
  'POST /llm/v1/chat/completions': { operation: 'chat', auth: true, write: true, bodyType: 'json' },
  'GET /model-defaults': { operation: 'modelDefaults', auth: false, write: false, bodyType: null },
  'POST /telemetry': { operation: 'telemetry', auth: true, write: true, bodyType: 'json' },
  'POST /report': { operation: 'report', auth: true, write: true, bodyType: 'json' },
};

export function routeOf(method: string, path: string): Route | null {
  return ROUTES[`${method} ${path}`] ?? null;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const VERSION = /^[\x21-\x7e]{1,64}$/;
const REQUEST_ID = /^[\x21-\x7e]{1,64}$/;

/** The header breaches of a request on `route`. */
export function headerProblems(route: Route, headers: IncomingHttpHeaders): string[] {
  const problems: string[] = [];
  const expect = (ok: boolean, problem: string) => {
    if (!ok) problems.push(`${route.operation}: ${problem}`);
  };
  const accept = route.operation === 'chat' ? 'text/event-stream' : 'application/json';
  expect(headers['accept'] === accept, `Accept is ${String(headers['accept'])}`);
  expect(UUID.test(String(headers['x-vorn-install'] ?? '')), 'X-Vorn-Install is not a UUID');
  expect(VERSION.test(String(headers['x-vorn-version'] ?? '')), 'X-Vorn-Version missing');
  const requestId = headers['x-vorn-request'];
  expect(route.write ? REQUEST_ID.test(String(requestId ?? '')) : requestId === undefined, `X-Vorn-Request is ${String(requestId)}`);
  if (route.auth) expect(/^Bearer \S+$/.test(headers['authorization'] ?? ''), 'no bearer token');
  else expect(headers['authorization'] === undefined, 'a token was sent to an open operation');
  expect(headers['cookie'] === undefined, 'cookies were sent');
  const type = headers['content-type'];
  if (route.bodyType === 'json') expect(type === 'application/json', `Content-Type is ${String(type)}`);
  if (route.bodyType === 'octets') expect(type === 'application/octet-stream', `Content-Type is ${String(type)}`);
  if (route.bodyType === null) expect(type === undefined, 'a body type without a body');
  const gzip = headers['content-encoding'] === 'gzip';
  expect(headers['content-encoding'] === undefined || (gzip && route.operation === 'telemetry'), 'unexpected Content-Encoding');
  return problems;
}

type Fields = Record<string, unknown>;

const isInteger = (value: unknown, min: number) => Number.isSafeInteger(value) && (value as number) >= min;
const isText = (value: unknown, max = 64) => typeof value === 'string' && value.length > 0 && value.length <= max;
const isOptional = (value: unknown, check: (value: unknown) => boolean) => value === undefined || check(value);
const isTextList = (value: unknown) => Array.isArray(value) && value.length > 0 && value.every((item) => isText(item));

/** The field breaches of a JSON body of `operation`. */
export function bodyProblems(operation: OperationName, body: unknown): string[] {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) return [`${operation}: body is not an object`];
  const fields = body as Fields;
  const checks = FIELD_CHECKS[operation];
  return Object.entries(checks)
    .filter(([key, check]) => !check(fields[key]))
    .map(([key]) => `${operation}: field ${key} is ${JSON.stringify(fields[key])}`);
}

const FIELD_CHECKS: Readonly<Record<OperationName, Readonly<Record<string, (value: unknown) => boolean>>>> = {
  health: {},
  logout: {},
  ttsKey: { chars: (value) => isInteger(value, 1) },
  asrKey: {
    session: (value) => isText(value),
    context_tokens: (value) => isInteger(value, 0),
    abandoned: (value) => isOptional(value, isTextList),
  },
  asrUsage: {
    session: (value) => isText(value),
    seq: (value) => isInteger(value, 0),
    seconds: (value) => typeof value === 'number' && value >= 0,
    output_tokens: (value) => isOptional(value, (tokens) => isInteger(tokens, 0)),
    final: (value) => typeof value === 'boolean',
  },
  fileStart: {
    bytes: (value) => isInteger(value, 1),
    duration_ms: (value) => typeof value === 'number' && value >= 0,
    translate: (value) => typeof value === 'boolean',
    translate_to: (value) => isOptional(value, isText),
    language_hints: (value) => isOptional(value, isTextList),
    speakers: (value) => typeof value === 'boolean',
  },
  fileChunk: {},
  fileSubmit: { id: (value) => isText(value) },
  fileStatus: {},
  fileCancel: { id: (value) => isText(value) },
  models: {},
  chat: { model: (value) => isText(value, 100), messages: (value) => Array.isArray(value), stream: (value) => value === true },
  modelDefaults: {},
  telemetry: { session: (value) => isText(value) },
  report: { id: (value) => isText(value) },
};
