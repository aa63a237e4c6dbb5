// AssemblyAI's streaming service as its public documentation describes it: a
// temporary token is issued over HTTP for an API key in "Authorization" (one
// use each); the socket takes the token and the settings in the query, binary
// PCM of 50 to 1000 ms a message, and answers with Turn messages; "Terminate"
// ends with a Termination message and a close.
import { jsonObject, startWsFake, type FakeConnection, type Handshake, type HttpAnswer, type HttpRequestRecord, type WsFake } from './wsFake.js';

export const ASSEMBLYAI_SOCKET_PATH = '/v3/ws';
export const ASSEMBLYAI_TOKEN_PATH = '/v1/token';
const MIN_CHUNK_BYTES = 1600; // 50 ms of 16 kHz 16-bit audio
const MAX_CHUNK_BYTES = 32000; // 1000 ms

export interface AssemblyaiFakeOptions {
  /** API keys the token service accepts. */
  readonly keys: readonly string[];
  /** Tokens issued elsewhere (the vendor gateway) that the socket accepts. */
  readonly tokens?: readonly string[];
  /** Answer Terminate with Termination and a close (default true). */
  readonly finishOnEnd?: boolean;
  /** Never answer token requests (a service that hangs). */
  readonly silentTokens?: boolean;
  /** Answer every token request with this instead (a failing service). */
  readonly tokenAnswer?: HttpAnswer;
}

export function startAssemblyaiFake(options: AssemblyaiFakeOptions): Promise<WsFake> {
  const valid = new Set(options.tokens ?? []);
  let issued = 0;
  return startWsFake({
    http: (request) => {
      if (options.silentTokens === true) return new Promise<HttpAnswer>(() => undefined);
      if (options.tokenAnswer !== undefined) return options.tokenAnswer;
      const answer = issueToken(request, options.keys, () => `aai-temporary-${(issued += 1)}`);
      const token = (answer.json as { token?: string } | undefined)?.token;
      if (token !== undefined) valid.add(token);
      return answer;
    },
    verify: ({ path, query }) => {
      if (path !== ASSEMBLYAI_SOCKET_PATH) return { accept: false, status: 404 };
      const token = query.get('token');
      // Tokens are single-use.
      if (token === null || !valid.delete(token)) return { accept: false, status: 401 };
      return { accept: true };
    },
    checkHandshake: checkQuery,
    onText: (connection, text) => answer(connection, text, options),
    checkBinary: (_connection, data) =>
      data.length % 2 !== 0 || data.length < MIN_CHUNK_BYTES || data.length > MAX_CHUNK_BYTES ? `Input duration violation: ${data.length / 32} ms` : null,
  });
}

function issueToken(request: HttpRequestRecord, keys: readonly string[], next: () => string): HttpAnswer {
  if (request.method !== 'POST' || request.path !== ASSEMBLYAI_TOKEN_PATH) return { status: 404, json: { error: 'Not found' } };
  if (!keys.includes(request.headers.authorization ?? '')) return { status: 401, json: { error: 'Invalid API key' } };
  const body = jsonObject(request.body);
  const lifetime = body?.['expires_in_seconds'];
  if (body?.['product'] !== 'streaming' || typeof lifetime !== 'number' || lifetime < 1 || lifetime > 600) {
    return { status: 400, json: { error: 'Invalid request' } };
  }
  return { status: 200, json: { token: next(), expires_in_seconds: lifetime } };
}

/** A Turn message as the service sends it; times in milliseconds. */
export function assemblyaiTurn(fields: {
  readonly order: number;
  readonly transcript: string;
  readonly words?: ReadonlyArray<{ readonly text: string; readonly start: number; readonly end: number; readonly final?: boolean }>;
  readonly endOfTurn?: boolean;
  readonly formatted?: boolean;
  readonly speakerLabel?: string;
  readonly languageCode?: string;
}): Record<string, unknown> {
  return {
    type: 'Turn',
    turn_order: fields.order,
    turn_is_formatted: fields.formatted ?? false,
    end_of_turn: fields.endOfTurn ?? false,
    transcript: fields.transcript,
    end_of_turn_confidence: fields.endOfTurn === true ? 0.9 : 0.1,
    words: (fields.words ?? []).map((word) => ({ start: word.start, end: word.end, text: word.text, confidence: 0.9, word_is_final: word.final ?? true })),
    utterance: '',
    ...(fields.speakerLabel === undefined ? {} : { speaker_label: fields.speakerLabel }),
    ...(fields.languageCode === undefined ? {} : { language_code: fields.languageCode, language_confidence: 0.9 }),
  };
}

function checkQuery({ query, headers }: Handshake): string[] {
  const violations: string[] = [];
  if (!/^\d+$/.test(query.get('sample_rate') ?? '')) violations.push('query sample_rate is not a number');
  if (query.get('encoding') !== 'pcm_s16le') violations.push(`query encoding is ${query.get('encoding')}`);
  if ((query.get('speech_model') ?? '') === '') violations.push('no speech_model in the query');
  if (headers.authorization !== undefined) violations.push('an Authorization header on the socket');
  const terms = query.get('keyterms_prompt');
  if (terms !== null) {
    const list = jsonValue(terms);
    if (!Array.isArray(list) || list.length > 100 || list.some((term) => typeof term !== 'string' || term.length > 50)) {
      violations.push('keyterms_prompt is not a list of at most 100 terms of at most 50 characters');
    }
  }
  return violations;
}

function jsonValue(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

function answer(connection: FakeConnection, text: string, options: AssemblyaiFakeOptions): void {
  const message = jsonObject(text);
  switch (message?.['type']) {
    case 'Terminate':
      if (options.finishOnEnd ?? true) {
        connection.sendJson({ type: 'Termination', audio_duration_seconds: 1, session_duration_seconds: 1 });
        connection.close(1000);
      }
      return;
    case 'ForceEndpoint':
    case 'KeepAlive':
    case 'UpdateConfiguration':
      return;
    default:
      connection.violations.push(`unexpected text frame ${text.slice(0, 80)}`);
  }
}
