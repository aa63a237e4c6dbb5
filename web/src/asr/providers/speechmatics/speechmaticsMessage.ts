import { protocolError } from '../../asrError';
import type { JsonObject } from '../../socket/socketConnection';

// Speechmatics' realtime messages, checked field by field. Times arrive in
// seconds of the session's audio and are read as milliseconds.

export type AttachesTo = 'next' | 'previous' | 'none' | 'both';

export interface SpeechmaticsResult {
  readonly kind: 'word' | 'punctuation';
  readonly content: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly attachesTo: AttachesTo;
  readonly confidence?: number;
  readonly language?: string;
  readonly speaker?: string;
}

export interface SpeechmaticsTranscript {
  readonly type: 'AddTranscript' | 'AddPartialTranscript';
  readonly startMs: number;
  readonly endMs: number;
  readonly results: readonly SpeechmaticsResult[];
}

export interface TranslatedSentence {
  readonly content: string;
  readonly startMs: number;
}

export type SpeechmaticsMessage =
  | SpeechmaticsTranscript
  | { readonly type: 'AddTranslation' | 'AddPartialTranslation'; readonly results: readonly TranslatedSentence[] }
  | { readonly type: 'RecognitionStarted' | 'EndOfUtterance' | 'EndOfTranscript' }
  | { readonly type: 'Error'; readonly errorType: string }
  | { readonly type: 'other' };

const ATTACHES: ReadonlySet<string> = new Set(['next', 'previous', 'none', 'both']);

export function readSpeechmaticsMessage(message: JsonObject): SpeechmaticsMessage {
  const type = message['message'];
  if (typeof type !== 'string') throw bad('message');
  switch (type) {
    case 'AddTranscript':
    case 'AddPartialTranscript':
      return readTranscript(type, message);
    case 'AddTranslation':
    case 'AddPartialTranslation':
      return { type, results: list(message['results'], 'translation results').map(readSentence) };
    case 'RecognitionStarted':
    case 'EndOfUtterance':
    case 'EndOfTranscript':
      return { type };
    case 'Error': {
      const errorType = message['type'];
      if (typeof errorType !== 'string') throw bad('error type');
      return { type, errorType };
    }
    default:
      // AudioAdded, Info, Warning and newer messages carry nothing this reader needs.
      return { type: 'other' };
  }
}

function readTranscript(type: SpeechmaticsTranscript['type'], message: JsonObject): SpeechmaticsTranscript {
  const metadata = message['metadata'];
  if (!isObject(metadata)) throw bad('metadata');
  const startMs = ms(metadata['start_time'], 'start_time');
  const endMs = ms(metadata['end_time'], 'end_time');
  if (endMs < startMs) throw bad('end_time before start_time');
  return { type, startMs, endMs, results: list(message['results'], 'results').map(readResult) };
}

function readResult(raw: unknown): SpeechmaticsResult {
  if (!isObject(raw)) throw bad('result');
  const { type: kind, attaches_to: attaches } = raw;
  if (kind !== 'word' && kind !== 'punctuation') throw bad('result type');
  const startMs = ms(raw['start_time'], 'result start_time');
  const endMs = ms(raw['end_time'], 'result end_time');
  if (endMs < startMs) throw bad('result end before start');
  if (attaches !== undefined && !(typeof attaches === 'string' && ATTACHES.has(attaches))) throw bad('attaches_to');
  const best: unknown = list(raw['alternatives'], 'alternatives')[0];
  if (!isObject(best)) throw bad('alternative');
  const { content, confidence, language, speaker } = best;
  if (typeof content !== 'string') throw bad('content');
  if (confidence !== undefined && !(typeof confidence === 'number' && confidence >= 0 && confidence <= 1)) throw bad('confidence');
  if (language !== undefined && typeof language !== 'string') throw bad('language');
  if (speaker !== undefined && typeof speaker !== 'string') throw bad('speaker');
  return {
    kind,
    content,
    startMs,
    endMs,
    // Punctuation without a word on where it goes belongs to the word before it.
    attachesTo: (attaches as AttachesTo | undefined) ?? (kind === 'punctuation' ? 'previous' : 'none'),
    ...(confidence === undefined ? {} : { confidence }),
    ...(language === undefined ? {} : { language }),
    ...(speaker === undefined ? {} : { speaker }),
  };
}

function readSentence(raw: unknown): TranslatedSentence {
  if (!isObject(raw) || typeof raw['content'] !== 'string') throw bad('translated sentence');
  const startMs = ms(raw['start_time'], 'translation start_time');
  if (ms(raw['end_time'], 'translation end_time') < startMs) throw bad('translation end before start');
  return { content: raw['content'], startMs };
}

function list(value: unknown, field: string): unknown[] {
  if (!Array.isArray(value)) throw bad(field);
  return value;
}

function ms(value: unknown, field: string): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) throw bad(field);
  return Math.round(value * 1000);
}

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const bad = (field: string) => protocolError(`speechmatics ${field}`);
