import { flagField, isRecord, numberField, oneOfField, textField, type Fields } from './answerFields';

// The recognition tokens of a finished gateway file transcription. They have the
// shape of the realtime recogniser's tokens, so the same assembler turns them into
// sentences; every token is checked here before any of them is used.

export type TranslationStatus = 'none' | 'original' | 'translation';

export interface RecognitionToken {
  readonly text: string;
  readonly is_final?: boolean;
  readonly start_ms?: number;
  readonly end_ms?: number;
  readonly confidence?: number;
  readonly language?: string;
  readonly speaker?: string | number;
  readonly translation_status?: TranslationStatus;
}

const TOKEN_TEXT_MAX_CHARS = 1000;
const LANGUAGE_MAX_CHARS = 16;
const SPEAKER_MAX_CHARS = 64;
const TRANSLATION_STATUSES: readonly TranslationStatus[] = ['none', 'original', 'translation'];

/** The tokens, or null when any of them is malformed. */
export function readTokens(value: unknown): RecognitionToken[] | null {
  if (!Array.isArray(value)) return null;
  const tokens: RecognitionToken[] = [];
  for (const item of value) {
    const token = isRecord(item) ? readToken(item) : null;
    if (token === null) return null;
    tokens.push(token);
  }
  return tokens;
}

function readToken(fields: Fields): RecognitionToken | null {
  const text = textField(fields, 'text', 0, TOKEN_TEXT_MAX_CHARS);
  const isFinal = flagField(fields, 'is_final', false);
  const start = optional(fields, 'start_ms', () => numberField(fields, 'start_ms', 0));
  const end = optional(fields, 'end_ms', () => numberField(fields, 'end_ms', 0));
  const confidence = optional(fields, 'confidence', () => unitInterval(fields['confidence']));
  const language = optional(fields, 'language', () => textField(fields, 'language', 1, LANGUAGE_MAX_CHARS));
  const speaker = optional(fields, 'speaker', () => speakerOf(fields['speaker']));
  const status = optional(fields, 'translation_status', () => oneOfField(fields, 'translation_status', TRANSLATION_STATUSES));
  const parts = [text, isFinal, start, end, confidence, language, speaker, status];
  if (parts.some((part) => part === null)) return null;
  if (typeof start === 'number' && typeof end === 'number' && end < start) return null;
  return {
    text: text as string,
    ...(fields['is_final'] === undefined ? {} : { is_final: isFinal as boolean }),
    ...present('start_ms', start),
    ...present('end_ms', end),
    ...present('confidence', confidence),
    ...present('language', language),
    ...present('speaker', speaker),
    ...present('translation_status', status),
  };
}

/** The field's value read by `read` when present, `undefined` when left out. */
function optional<T>(fields: Fields, key: string, read: () => T | null): T | null | undefined {
  return fields[key] === undefined ? undefined : read();
}

function present<K extends string, T>(key: K, value: T | null | undefined): { [P in K]?: T } {
  return value === undefined || value === null ? {} : ({ [key]: value } as { [P in K]: T });
}

function unitInterval(value: unknown): number | null {
  return typeof value === 'number' && value >= 0 && value <= 1 ? value : null;
}

function speakerOf(value: unknown): string | number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  return typeof value === 'string' && value.length <= SPEAKER_MAX_CHARS ? value : null;
}
