// Speechmatics' realtime service as its public documentation describes it: a
// temporary key (JWT) is issued over HTTP for an API key sent as a bearer
// token; the socket takes it as the query "jwt", starts with StartRecognition
// (answered by RecognitionStarted), takes binary PCM (each acknowledged with
// AudioAdded), answers ForceEndOfUtterance with EndOfUtterance and EndOfStream
// with EndOfTranscript and a close.
import { jsonObject, pcmViolation, startWsFake, type FakeConnection, type HttpAnswer, type HttpRequestRecord, type WsFake } from './wsFake.js';

export const SPEECHMATICS_SOCKET_PATH = '/v2';
export const SPEECHMATICS_TOKEN_PATH = '/v1/jwts';

export interface SpeechmaticsFakeOptions {
  /** API keys the key service accepts. */
  readonly keys: readonly string[];
  /** Keys issued elsewhere (the vendor gateway) that the socket accepts. */
  readonly tokens?: readonly string[];
  /** Answer StartRecognition with RecognitionStarted (default true). */
  readonly startOnRequest?: boolean;
  /** Answer EndOfStream with EndOfTranscript and a close (default true). */
  readonly finishOnEnd?: boolean;
  /** Answer every key request with this instead (a failing service). */
  readonly keyAnswer?: HttpAnswer;
}

export function startSpeechmaticsFake(options: SpeechmaticsFakeOptions): Promise<WsFake> {
  const valid = new Set(options.tokens ?? []);
  let issued = 0;
  return startWsFake({
    http: (request) => {
      if (options.keyAnswer !== undefined) return options.keyAnswer;
      const answer = issueKey(request, options.keys, () => `sm-jwt-${(issued += 1)}`);
      const key = (answer.json as { key_value?: string } | undefined)?.key_value;
      if (key !== undefined) valid.add(key);
      return answer;
    },
    verify: ({ path, query }) => {
      if (path !== SPEECHMATICS_SOCKET_PATH && path !== `${SPEECHMATICS_SOCKET_PATH}/`) return { accept: false, status: 404 };
      const jwt = query.get('jwt');
      return jwt !== null && valid.has(jwt) ? { accept: true } : { accept: false, status: 401 };
    },
    checkHandshake: ({ headers }) => (headers.authorization === undefined ? [] : ['an Authorization header on the socket']),
    onText: (connection, text) => answer(connection, text, options),
    checkBinary: (connection, data) => {
      if (startOf(connection) === null) return 'audio before StartRecognition';
      connection.sendJson({ message: 'AudioAdded', seq_no: connection.binaries.length });
      return pcmViolation(data);
    },
  });
}

function issueKey(request: HttpRequestRecord, keys: readonly string[], next: () => string): HttpAnswer {
  if (request.method !== 'POST' || request.path !== SPEECHMATICS_TOKEN_PATH || request.query.get('type') !== 'rt') return { status: 404, json: { code: 404 } };
  const bearer = /^Bearer (.+)$/.exec(request.headers.authorization ?? '')?.[1];
  if (bearer === undefined || !keys.includes(bearer)) return { status: 403, json: { code: 403, message: 'unauthorized' } };
  const ttl = jsonObject(request.body)?.['ttl'];
  if (typeof ttl !== 'number' || ttl < 60 || ttl > 86400) return { status: 400, json: { code: 400, message: 'ttl' } };
  return { status: 201, json: { apikey_id: 'fake', key_value: next() } };
}

/** The StartRecognition message the client sent first, or null. */
export function startOf(connection: FakeConnection): Record<string, unknown> | null {
  const first = connection.texts[0];
  const message = first === undefined ? null : jsonObject(first);
  return message?.['message'] === 'StartRecognition' ? message : null;
}

export interface ResultFields {
  readonly content: string;
  readonly start: number;
  readonly end: number;
  readonly type?: 'word' | 'punctuation';
  readonly speaker?: string;
  readonly attachesTo?: 'next' | 'previous' | 'none' | 'both';
}

/** An AddTranscript or AddPartialTranscript message as the service sends it; times in seconds. */
export function speechmaticsTranscript(results: readonly ResultFields[], partial = false): Record<string, unknown> {
  const start = results[0]?.start ?? 0;
  const end = results[results.length - 1]?.end ?? start;
  return {
    message: partial ? 'AddPartialTranscript' : 'AddTranscript',
    format: '2.9',
    metadata: { start_time: start, end_time: end, transcript: results.map((result) => result.content).join(' ') },
    results: results.map((result) => ({
      type: result.type ?? 'word',
      start_time: result.start,
      end_time: result.end,
      ...(result.type === 'punctuation' ? { attaches_to: result.attachesTo ?? 'previous', is_eos: result.content === '.' } : {}),
      alternatives: [{ content: result.content, confidence: 0.9, language: 'en', ...(result.speaker === undefined ? {} : { speaker: result.speaker }) }],
    })),
  };
}

function answer(connection: FakeConnection, text: string, options: SpeechmaticsFakeOptions): void {
  const message = jsonObject(text);
  if (connection.texts.length === 1) {
    checkStart(connection, message);
    if (options.startOnRequest ?? true) connection.sendJson({ message: 'RecognitionStarted', id: 'fake-session', language_pack_info: { language_description: 'English' } });
    return;
  }
  switch (message?.['message']) {
    case 'ForceEndOfUtterance':
      connection.sendJson({ message: 'EndOfUtterance', format: '2.9', metadata: { start_time: 0, end_time: 0 } });
      return;
    case 'EndOfStream':
      if (message['last_seq_no'] !== connection.binaries.length) connection.violations.push(`last_seq_no ${String(message['last_seq_no'])} after ${connection.binaries.length} frames`);
      if (options.finishOnEnd ?? true) {
        connection.sendJson({ message: 'EndOfTranscript' });
        connection.close(1000);
      }
      return;
    default:
      connection.violations.push(`unexpected text frame ${text.slice(0, 80)}`);
  }
}

function checkStart(connection: FakeConnection, message: Record<string, unknown> | null): void {
  if (message?.['message'] !== 'StartRecognition') {
    connection.violations.push('the first frame is not StartRecognition');
    return;
  }
  const format = message['audio_format'] as Record<string, unknown> | undefined;
  if (format?.['type'] !== 'raw' || format['encoding'] !== 'pcm_s16le' || typeof format['sample_rate'] !== 'number') connection.violations.push('audio_format is not raw pcm_s16le');
  const config = message['transcription_config'] as Record<string, unknown> | undefined;
  if (typeof config?.['language'] !== 'string') connection.violations.push('transcription_config has no language');
}
