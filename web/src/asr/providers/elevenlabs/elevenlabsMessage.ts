import { protocolError } from '../../asrError';
import type { JsonObject } from '../../socket/socketConnection';

// ElevenLabs realtime messages, checked field by field. Times arrive in seconds.

export interface ElevenLabsWord {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
}

export const ELEVENLABS_ERRORS = [
  'auth_error',
  'unaccepted_terms',
  'quota_exceeded',
  'rate_limited',
  'commit_throttled',
  'queue_overflow',
  'resource_exhausted',
  'session_time_limit_exceeded',
  'insufficient_audio_activity',
  'input_error',
  'invalid_request',
  'chunk_size_exceeded',
  'transcriber_error',
  'error',
] as const;
export type ElevenLabsErrorType = (typeof ELEVENLABS_ERRORS)[number];

export type ElevenLabsMessage =
  | { readonly type: 'partial'; readonly text: string }
  | { readonly type: 'committed'; readonly text: string; readonly words: readonly ElevenLabsWord[]; readonly language?: string }
  | { readonly type: 'error'; readonly error: ElevenLabsErrorType }
  | { readonly type: 'other' };

export function readElevenLabsMessage(message: JsonObject): ElevenLabsMessage {
  const type = message['message_type'];
  if (typeof type !== 'string') throw bad('message_type');
  if (isErrorType(type)) return { type: 'error', error: type };
  switch (type) {
    case 'partial_transcript':
      return { type: 'partial', text: text(message['text'], 'text') };
    case 'committed_transcript_with_timestamps':
      return readCommitted(message);
    default:
      // session_started, the plain committed_transcript that precedes the timed one, and newer messages.
      return { type: 'other' };
  }
}

function readCommitted(message: JsonObject): ElevenLabsMessage {
  const language = message['language_code'];
  const words = message['words'] ?? [];
  if (language !== undefined && language !== null && typeof language !== 'string') throw bad('language_code');
  if (!Array.isArray(words)) throw bad('words');
  return {
    type: 'committed',
    text: text(message['text'], 'text'),
    words: spokenWords(words as unknown[]),
    ...(typeof language === 'string' && language !== '' ? { language } : {}),
  };
}

/** The words proper, without the blanks and sound events between them. */
function spokenWords(entries: readonly unknown[]): ElevenLabsWord[] {
  const words: ElevenLabsWord[] = [];
  let previousStartMs = 0;
  for (const entry of entries) {
    if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) throw bad('word');
    const word = entry as JsonObject;
    const kind = word['type'] ?? 'word';
    if (typeof kind !== 'string') throw bad('word type');
    const startMs = ms(word['start'], 'word start');
    const endMs = ms(word['end'], 'word end');
    if (endMs < startMs) throw bad('word end before start');
    if (startMs < previousStartMs) throw bad('words out of order');
    previousStartMs = startMs;
    if (kind === 'word') words.push({ text: text(word['text'], 'word text'), startMs, endMs });
  }
  return words;
}

function isErrorType(type: string): type is ElevenLabsErrorType {
  return (ELEVENLABS_ERRORS as readonly string[]).includes(type);
}

function text(value: unknown, field: string): string {
  if (typeof value !== 'string') throw bad(field);
  return value;
}

function ms(value: unknown, field: string): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) throw bad(field);
  return Math.round(value * 1000);
}

const bad = (field: string) => protocolError(`elevenlabs ${field}`);
