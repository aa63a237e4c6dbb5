import { protocolError } from '../../asrError';
import type { JsonObject } from '../../socket/socketConnection';

// Deepgram's live messages, checked field by field. Times arrive in seconds.

export interface DeepgramWord {
  readonly word: string;
  readonly punctuated?: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly confidence?: number;
  readonly speaker?: number;
  readonly language?: string;
}

export interface DeepgramResults {
  readonly type: 'Results';
  readonly startMs: number;
  readonly endMs: number;
  readonly isFinal: boolean;
  readonly speechFinal: boolean;
  readonly fromFinalize: boolean;
  readonly transcript: string;
  readonly words: readonly DeepgramWord[];
}

export type DeepgramMessage =
  | DeepgramResults
  | { readonly type: 'UtteranceEnd'; readonly lastWordEndMs: number }
  | { readonly type: 'Metadata' }
  | { readonly type: 'Error' }
  | { readonly type: 'other' };

export function readDeepgramMessage(message: JsonObject): DeepgramMessage {
  const { type } = message;
  if (typeof type !== 'string') throw bad('type');
  switch (type) {
    case 'Results':
      return readResults(message);
    case 'UtteranceEnd':
      return { type, lastWordEndMs: ms(message['last_word_end'], 'last_word_end') };
    case 'Metadata':
    case 'Error':
      return { type };
    default:
      // SpeechStarted and messages newer than this reader carry nothing it needs.
      return { type: 'other' };
  }
}

function readResults(message: JsonObject): DeepgramResults {
  const startMs = ms(message['start'], 'start');
  const durationMs = ms(message['duration'], 'duration');
  const channel = message['channel'];
  if (!isObject(channel) || !Array.isArray(channel['alternatives'])) throw bad('channel');
  const alternative: unknown = (channel['alternatives'] as unknown[])[0];
  if (alternative !== undefined && !isObject(alternative)) throw bad('alternative');
  const transcript = alternative?.['transcript'] ?? '';
  const words = alternative?.['words'] ?? [];
  if (typeof transcript !== 'string') throw bad('transcript');
  if (!Array.isArray(words)) throw bad('words');
  return {
    type: 'Results',
    startMs,
    endMs: startMs + durationMs,
    isFinal: flag(message['is_final'], 'is_final'),
    speechFinal: flag(message['speech_final'], 'speech_final'),
    fromFinalize: flag(message['from_finalize'], 'from_finalize'),
    transcript,
    words: (words as unknown[]).map(readWord),
  };
}

function readWord(raw: unknown): DeepgramWord {
  if (!isObject(raw)) throw bad('word');
  const { word, punctuated_word: punctuated, confidence, speaker, language } = raw;
  const startMs = ms(raw['start'], 'word start');
  const endMs = ms(raw['end'], 'word end');
  if (typeof word !== 'string') throw bad('word text');
  if (endMs < startMs) throw bad('word end before start');
  if (punctuated !== undefined && typeof punctuated !== 'string') throw bad('punctuated_word');
  if (confidence !== undefined && !(typeof confidence === 'number' && confidence >= 0 && confidence <= 1)) throw bad('confidence');
  if (speaker !== undefined && !(Number.isInteger(speaker) && (speaker as number) >= 0)) throw bad('speaker');
  if (language !== undefined && typeof language !== 'string') throw bad('language');
  return {
    word,
    startMs,
    endMs,
    ...(punctuated === undefined ? {} : { punctuated: punctuated }),
    ...(confidence === undefined ? {} : { confidence: confidence }),
    ...(speaker === undefined ? {} : { speaker: speaker as number }),
    ...(language === undefined ? {} : { language: language }),
  };
}

function ms(value: unknown, field: string): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) throw bad(field);
  return Math.round(value * 1000);
}

function flag(value: unknown, field: string): boolean {
  if (value === undefined) return false;
  if (typeof value !== 'boolean') throw bad(field);
  return value;
}

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const bad = (field: string) => protocolError(`deepgram ${field}`);
