import { protocolError } from '../../asrError';
import type { JsonObject } from '../../socket/socketConnection';

// AssemblyAI's streaming (v3) messages, checked field by field. Times arrive in
// milliseconds of the session's audio.

export interface AssemblyaiWord {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly confidence?: number;
}

export interface AssemblyaiTurn {
  readonly type: 'Turn';
  readonly order: number;
  readonly endOfTurn: boolean;
  readonly formatted: boolean;
  readonly transcript: string;
  readonly words: readonly AssemblyaiWord[];
  readonly speakerLabel?: string;
  readonly languageCode?: string;
}

export type AssemblyaiMessage =
  | AssemblyaiTurn
  | { readonly type: 'Termination' }
  | { readonly type: 'Error'; readonly code?: number; readonly text: string }
  | { readonly type: 'other' };

export function readAssemblyaiMessage(message: JsonObject): AssemblyaiMessage {
  const { type } = message;
  // Older sessions report failures as a bare {"error": "..."}.
  if (type === 'Error' || (type === undefined && message['error'] !== undefined)) return readError(message);
  if (typeof type !== 'string') throw bad('type');
  switch (type) {
    case 'Turn':
      return readTurn(message);
    case 'Termination':
      return { type };
    default:
      // Begin, SpeechStarted and newer messages carry nothing this reader needs.
      return { type: 'other' };
  }
}

function readError(message: JsonObject): AssemblyaiMessage {
  const { error, error_code: code } = message;
  if (error !== undefined && typeof error !== 'string') throw bad('error');
  if (code !== undefined && !Number.isInteger(code)) throw bad('error_code');
  return { type: 'Error', text: error ?? '', ...(code === undefined ? {} : { code: code as number }) };
}

function readTurn(message: JsonObject): AssemblyaiTurn {
  const { turn_order: order, transcript, words, speaker_label: speakerLabel, language_code: languageCode } = message;
  if (!Number.isInteger(order) || (order as number) < 0) throw bad('turn_order');
  if (typeof transcript !== 'string') throw bad('transcript');
  if (!Array.isArray(words)) throw bad('words');
  if (speakerLabel !== undefined && speakerLabel !== null && typeof speakerLabel !== 'string') throw bad('speaker_label');
  if (languageCode !== undefined && typeof languageCode !== 'string') throw bad('language_code');
  return {
    type: 'Turn',
    order: order as number,
    endOfTurn: flag(message['end_of_turn'], 'end_of_turn'),
    formatted: flag(message['turn_is_formatted'], 'turn_is_formatted'),
    transcript,
    words: (words as unknown[]).map(readWord),
    ...(typeof speakerLabel === 'string' ? { speakerLabel } : {}),
    ...(languageCode === undefined ? {} : { languageCode }),
  };
}

function readWord(raw: unknown): AssemblyaiWord {
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) throw bad('word');
  const { text, start, end, confidence } = raw as JsonObject;
  if (typeof text !== 'string') throw bad('word text');
  if (!isTime(start) || !isTime(end)) throw bad('word time');
  if (end < start) throw bad('word end before start');
  if (confidence !== undefined && !(typeof confidence === 'number' && confidence >= 0 && confidence <= 1)) throw bad('confidence');
  return { text, startMs: start, endMs: end, ...(confidence === undefined ? {} : { confidence }) };
}

function isTime(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0;
}

function flag(value: unknown, field: string): boolean {
  if (value === undefined) return false;
  if (typeof value !== 'boolean') throw bad(field);
  return value;
}

const bad = (field: string) => protocolError(`assemblyai ${field}`);
