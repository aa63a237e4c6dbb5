import { protocolError } from '../../asrError';
import type { JsonObject } from '../../socket/socketConnection';

// Gladia's live (v2) messages, checked field by field. Times arrive in seconds
// of the session's audio and are read as milliseconds.

export interface GladiaWord {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly confidence?: number;
}

export interface GladiaUtterance {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly words: readonly GladiaWord[];
  readonly language?: string;
}

export type GladiaMessage =
  | { readonly type: 'transcript'; readonly isFinal: boolean; readonly utterance: GladiaUtterance }
  | { readonly type: 'translation'; readonly text: string; readonly sourceStartMs: number }
  | { readonly type: 'finished' }
  | { readonly type: 'other' };

const FINISHING: ReadonlySet<string> = new Set(['post_final_transcript', 'post_transcript', 'end_session']);

export function readGladiaMessage(message: JsonObject): GladiaMessage {
  const { type, data } = message;
  if (typeof type !== 'string') throw bad('type');
  if (FINISHING.has(type)) return { type: 'finished' };
  switch (type) {
    case 'transcript': {
      if (!isObject(data)) throw bad('transcript data');
      if (typeof data['is_final'] !== 'boolean') throw bad('is_final');
      return { type, isFinal: data['is_final'], utterance: readUtterance(data['utterance']) };
    }
    case 'translation':
      return readTranslation(message);
    default:
      // Lifecycle and speech events carry nothing this reader needs.
      return { type: 'other' };
  }
}

function readTranslation(message: JsonObject): GladiaMessage {
  const { data, error } = message;
  // A translation the service failed to make leaves that utterance untranslated; the transcript goes on.
  if (error !== undefined && error !== null) return { type: 'other' };
  if (!isObject(data)) throw bad('translation data');
  const source = readUtterance(data['utterance']);
  const translated = readUtterance(data['translated_utterance']);
  return { type: 'translation', text: translated.text, sourceStartMs: source.startMs };
}

function readUtterance(raw: unknown): GladiaUtterance {
  if (!isObject(raw)) throw bad('utterance');
  const { text, words, language } = raw;
  const startMs = ms(raw['start'], 'start');
  const endMs = ms(raw['end'], 'end');
  if (endMs < startMs) throw bad('end before start');
  if (typeof text !== 'string') throw bad('text');
  if (language !== undefined && typeof language !== 'string') throw bad('language');
  if (words !== undefined && !Array.isArray(words)) throw bad('words');
  return { text, startMs, endMs, words: ((words ?? []) as unknown[]).map(readWord), ...(language === undefined ? {} : { language }) };
}

function readWord(raw: unknown): GladiaWord {
  if (!isObject(raw) || typeof raw['word'] !== 'string') throw bad('word');
  const { confidence } = raw;
  const startMs = ms(raw['start'], 'word start');
  const endMs = ms(raw['end'], 'word end');
  if (endMs < startMs) throw bad('word end before start');
  if (confidence !== undefined && !(typeof confidence === 'number' && confidence >= 0 && confidence <= 1)) throw bad('confidence');
  return { text: raw['word'].trim(), startMs, endMs, ...(confidence === undefined ? {} : { confidence }) };
}

function ms(value: unknown, field: string): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) throw bad(field);
  return Math.round(value * 1000);
}

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const bad = (field: string) => protocolError(`gladia ${field}`);
