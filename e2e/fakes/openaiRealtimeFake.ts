// An OpenAI realtime transcription session as the public documentation describes
// it: "/realtime?intent=transcription" under the base URL, the key as the
// "openai-insecure-api-key." subprotocol beside "realtime" (Azure: the `api-key`
// query), a session.update first, base64 24 kHz PCM appended to the input buffer,
// and one conversation item per committed buffer. Transcripts are the test's to
// send, unless `transcribe` answers each turn.
import { jsonObject, startWsFake, type FakeConnection, type Handshake, type WsFake } from './wsFake.js';

export interface OpenAiFakeOptions {
  readonly keys: readonly string[];
  /** The path the base URL adds before "/realtime" (default "/v1"). */
  readonly basePath?: string;
  /** Take the key from the `api-key` query, as Azure does. */
  readonly azure?: boolean;
  /** Commits of less audio are refused as empty, as the service does (default 100 ms). */
  readonly minCommitMs?: number;
  /** Answers each committed turn with this transcript (as one delta, then completed). */
  readonly transcribe?: (turn: Turn) => string;
}

export interface Turn {
  readonly itemId: string;
  /** The turn's 24 kHz 16-bit PCM. */
  readonly audio: Buffer;
}

interface SessionState {
  config: Record<string, unknown> | null;
  buffer: Buffer[];
  readonly turns: Turn[];
}

const SESSION_RATE = 24000;
const states = new WeakMap<FakeConnection, SessionState>();

function stateOf(connection: FakeConnection): SessionState {
  let state = states.get(connection);
  if (state === undefined) {
    state = { config: null, buffer: [], turns: [] };
    states.set(connection, state);
  }
  return state;
}

/** The turns the client committed, in order. */
export function openAiTurnsOf(connection: FakeConnection): readonly Turn[] {
  return stateOf(connection).turns;
}

/** The `session` of the client's session.update, or null before it. */
export function openAiSessionOf(connection: FakeConnection): Record<string, unknown> | null {
  return stateOf(connection).config;
}

export function startOpenAiRealtimeFake(options: OpenAiFakeOptions): Promise<WsFake> {
  const path = `${options.basePath ?? '/v1'}/realtime`;
  return startWsFake({
    verify: (handshake) => {
      if (handshake.path !== path) return { accept: false, status: 404 };
      return keyOf(handshake, options) !== null ? { accept: true, protocol: 'realtime' } : { accept: false, status: 401 };
    },
    checkHandshake: (handshake) => checkHandshake(handshake, options),
    onText: (connection, text) => answer(connection, text, options),
    checkBinary: () => 'binary frame: audio goes as base64 in input_audio_buffer.append',
  });
}

function keyOf({ query, protocols }: Handshake, options: OpenAiFakeOptions): string | null {
  if (!protocols.includes('realtime')) return null;
  const key = options.azure === true ? query.get('api-key') : protocols.find((protocol) => protocol.startsWith('openai-insecure-api-key.'))?.slice('openai-insecure-api-key.'.length);
  return key != null && options.keys.includes(key) ? key : null;
}

function checkHandshake({ query, protocols }: Handshake, options: OpenAiFakeOptions): string[] {
  const violations: string[] = [];
  if (query.get('intent') !== 'transcription') violations.push('query intent is not transcription');
  if (query.has('model')) violations.push('a model in the query opens a conversation session, not transcription');
  if (options.azure !== true && query.has('api-key')) violations.push('the key travels in the query');
  if (options.azure === true && protocols.some((protocol) => protocol.startsWith('openai-insecure-api-key.'))) violations.push('the key travels as a subprotocol to Azure');
  return violations;
}

function answer(connection: FakeConnection, text: string, options: OpenAiFakeOptions): void {
  const state = stateOf(connection);
  const message = jsonObject(text);
  const type = message?.['type'];
  if (message === null || typeof type !== 'string') {
    connection.violations.push(`unexpected text frame ${text.slice(0, 80)}`);
    return;
  }
  if (state.config === null && type !== 'session.update') connection.violations.push(`${type} before session.update`);
  switch (type) {
    case 'session.update':
      state.config = checkSession(connection, message['session']);
      connection.sendJson({ type: 'session.updated', event_id: eventId(), session: state.config });
      return;
    case 'input_audio_buffer.append':
      state.buffer.push(appended(connection, message['audio']));
      return;
    case 'input_audio_buffer.commit':
      commit(connection, state, options);
      return;
    case 'input_audio_buffer.clear':
      state.buffer = [];
      connection.sendJson({ type: 'input_audio_buffer.cleared', event_id: eventId() });
      return;
    default:
      connection.violations.push(`unexpected client event ${type}`);
  }
}

function checkSession(connection: FakeConnection, session: unknown): Record<string, unknown> {
  const value = (typeof session === 'object' && session !== null ? session : {}) as Record<string, unknown>;
  const input = ((value['audio'] as Record<string, unknown> | undefined)?.['input'] ?? {}) as Record<string, unknown>;
  const format = (input['format'] ?? {}) as Record<string, unknown>;
  const transcription = (input['transcription'] ?? {}) as Record<string, unknown>;
  if (value['type'] !== 'transcription') connection.violations.push('session type is not transcription');
  if (format['type'] !== 'audio/pcm' || format['rate'] !== SESSION_RATE) connection.violations.push('input format is not 24 kHz audio/pcm');
  if (input['turn_detection'] !== null) connection.violations.push('turn_detection is not off');
  if (typeof transcription['model'] !== 'string') connection.violations.push('no transcription model');
  const keywords = transcription['keywords'];
  if (keywords !== undefined && (!Array.isArray(keywords) || keywords.length > 100 || keywords.some((word) => typeof word !== 'string' || word.length > 100 || /[<>\r\n]/.test(word)))) {
    connection.violations.push('keywords beyond 100 terms of 100 characters without "<", ">" or line breaks');
  }
  return value;
}

function appended(connection: FakeConnection, audio: unknown): Buffer {
  if (typeof audio !== 'string' || audio === '') {
    connection.violations.push('append without audio');
    return Buffer.alloc(0);
  }
  const bytes = Buffer.from(audio, 'base64');
  if (bytes.length % 2 !== 0) connection.violations.push('appended audio is not 16-bit PCM');
  return bytes;
}

function commit(connection: FakeConnection, state: SessionState, options: OpenAiFakeOptions): void {
  const audio = Buffer.concat(state.buffer);
  state.buffer = [];
  if (audio.length < ((options.minCommitMs ?? 100) * SESSION_RATE * 2) / 1000) {
    connection.sendJson({
      type: 'error',
      event_id: eventId(),
      error: { type: 'invalid_request_error', code: 'input_audio_buffer_commit_empty', message: 'Error committing input audio buffer: buffer too small.', param: null, event_id: null },
    });
    return;
  }
  const previous = state.turns[state.turns.length - 1]?.itemId ?? null;
  const turn: Turn = { itemId: `item_${String(state.turns.length + 1).padStart(3, '0')}`, audio };
  state.turns.push(turn);
  connection.sendJson({ type: 'input_audio_buffer.committed', event_id: eventId(), previous_item_id: previous, item_id: turn.itemId });
  if (options.transcribe === undefined) return;
  const transcript = options.transcribe(turn);
  connection.sendJson(openAiDelta(turn.itemId, transcript));
  connection.sendJson(openAiCompleted(turn.itemId, transcript));
}

export function openAiDelta(itemId: string, delta: string): Record<string, unknown> {
  return { type: 'conversation.item.input_audio_transcription.delta', event_id: eventId(), item_id: itemId, content_index: 0, delta };
}

export function openAiCompleted(itemId: string, transcript: string): Record<string, unknown> {
  return {
    type: 'conversation.item.input_audio_transcription.completed',
    event_id: eventId(),
    item_id: itemId,
    content_index: 0,
    transcript,
    usage: { type: 'duration', seconds: 1 },
  };
}

export function openAiFailed(itemId: string): Record<string, unknown> {
  return {
    type: 'conversation.item.input_audio_transcription.failed',
    event_id: eventId(),
    item_id: itemId,
    content_index: 0,
    error: { type: 'transcription_error', code: 'audio_unintelligible', message: 'The audio could not be transcribed.', param: null },
  };
}

export function openAiError(code: string | null, type = 'invalid_request_error'): Record<string, unknown> {
  return { type: 'error', event_id: eventId(), error: { type, code, message: 'fake error', param: null, event_id: null } };
}

let events = 0;
function eventId(): string {
  events += 1;
  return `event_${events}`;
}
