// Gladia's live service as its public documentation describes it: POST
// "/v2/live" with the key in "x-gladia-key" and the session set-up answers with
// the session's socket address (a token in its query); the socket takes binary
// PCM and sends transcript and translation messages; {"type":"stop_recording"}
// ends with post-processing messages, "end_session" and a close.
import { jsonObject, pcmViolation, startWsFake, type FakeConnection, type HttpAnswer, type HttpRequestRecord, type WsFake } from './wsFake.js';

export const GLADIA_INIT_PATH = '/v2/live';

export interface GladiaFakeOptions {
  readonly keys: readonly string[];
  /** Answer stop_recording with the closing messages and a close (default true). */
  readonly finishOnEnd?: boolean;
  /** Answer every set-up request with this instead (a failing service). */
  readonly initAnswer?: HttpAnswer;
}

export interface GladiaFake extends WsFake {
  /** A session address as the gateway would hand it out. */
  openSession(): string;
}

export async function startGladiaFake(options: GladiaFakeOptions): Promise<GladiaFake> {
  const sessions = new Set<string>();
  let origin = '';
  const openSession = () => {
    const token = `gl-session-${sessions.size + 1}`;
    sessions.add(token);
    return `${origin}${GLADIA_INIT_PATH}?token=${token}`;
  };
  const fake = await startWsFake({
    http: (request) => options.initAnswer ?? initSession(request, options.keys, openSession),
    verify: ({ path, query }) => {
      if (path !== GLADIA_INIT_PATH) return { accept: false, status: 404 };
      const token = query.get('token');
      return token !== null && sessions.has(token) ? { accept: true } : { accept: false, status: 401 };
    },
    onText: (connection, text) => answer(connection, text, options),
    checkBinary: (_connection, data) => pcmViolation(data),
  });
  origin = fake.origin;
  return { ...fake, openSession };
}

function initSession(request: HttpRequestRecord, keys: readonly string[], openSession: () => string): HttpAnswer {
  if (request.method !== 'POST' || request.path !== GLADIA_INIT_PATH) return { status: 404, json: { message: 'Not found' } };
  if (!keys.includes(String(request.headers['x-gladia-key']))) return { status: 401, json: { message: 'Invalid key' } };
  const setup = jsonObject(request.body);
  const problems = setup === null ? ['not JSON'] : setupProblems(setup);
  if (problems.length > 0) return { status: 400, json: { message: problems.join('; ') } };
  return { status: 201, json: { id: 'fake-session', created_at: new Date(0).toISOString(), url: openSession() } };
}

function setupProblems(setup: Record<string, unknown>): string[] {
  const problems: string[] = [];
  if (setup['encoding'] !== 'wav/pcm' || setup['bit_depth'] !== 16 || setup['channels'] !== 1) problems.push('audio is not 16-bit mono PCM');
  if (![8000, 16000, 32000, 44100, 48000].includes(setup['sample_rate'] as number)) problems.push('unsupported sample_rate');
  const vocabulary = ((setup['realtime_processing'] as Record<string, unknown> | undefined)?.['custom_vocabulary_config'] as { vocabulary?: unknown } | undefined)?.vocabulary;
  if (vocabulary !== undefined && (!Array.isArray(vocabulary) || vocabulary.length > 100)) problems.push('custom vocabulary is not a list of at most 100');
  return problems;
}

/** A transcript message as the service sends it; times in seconds. */
export function gladiaTranscript(fields: {
  readonly text: string;
  readonly start: number;
  readonly end: number;
  readonly isFinal?: boolean;
  readonly words?: ReadonlyArray<{ readonly word: string; readonly start: number; readonly end: number }>;
}): Record<string, unknown> {
  return {
    session_id: 'fake-session',
    created_at: new Date(0).toISOString(),
    type: 'transcript',
    data: {
      id: '00-00000001',
      is_final: fields.isFinal ?? false,
      utterance: {
        start: fields.start,
        end: fields.end,
        confidence: 0.9,
        channel: 0,
        words: (fields.words ?? []).map((word) => ({ ...word, confidence: 0.8 })),
        text: fields.text,
        language: 'en',
      },
    },
  };
}

function answer(connection: FakeConnection, text: string, options: GladiaFakeOptions): void {
  if (jsonObject(text)?.['type'] !== 'stop_recording') {
    connection.violations.push(`unexpected text frame ${text.slice(0, 80)}`);
    return;
  }
  if (!(options.finishOnEnd ?? true)) return;
  const stamp = { session_id: 'fake-session', created_at: new Date(0).toISOString() };
  connection.sendJson({ ...stamp, type: 'stop_recording', acknowledged: true, error: null, data: { recording_duration: 1, recording_left_to_process: 0 } });
  connection.sendJson({ ...stamp, type: 'end_recording', data: { recording_duration: 1 } });
  connection.sendJson({ ...stamp, type: 'end_session' });
  connection.close(1000);
}
