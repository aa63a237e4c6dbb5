import { fieldReader, isObject } from '../../messageFields';
import type { JsonObject } from '../../socket/socketConnection';

// Tencent's realtime messages: a status code, and either one sentence's latest
// result or the mark that everything sent has been recognised.

export interface TencentWord {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
}

export interface TencentResult {
  /** 0 a sentence begins, 1 it is under way, 2 it has ended. */
  readonly sliceType: 0 | 1 | 2;
  readonly index: number;
  readonly startMs: number;
  readonly endMs: number;
  readonly text: string;
  readonly words: readonly TencentWord[];
}

export interface TencentMessage {
  readonly code: number;
  readonly result?: TencentResult;
  readonly final: boolean;
}

const field = fieldReader('tencent');

export function readTencentMessage(message: JsonObject): TencentMessage {
  const code = field.integer(message['code'], 'code');
  const { result, final } = message;
  if (final !== undefined && final !== 0 && final !== 1) throw field.bad('final');
  return { code, ...(result === undefined || result === null ? {} : { result: readResult(result) }), final: final === 1 };
}

function readResult(raw: unknown): TencentResult {
  const result = field.object(raw, 'result');
  const sliceType = result['slice_type'];
  if (sliceType !== 0 && sliceType !== 1 && sliceType !== 2) throw field.bad('slice_type');
  const startMs = field.time(result['start_time'], 'start_time');
  const endMs = field.time(result['end_time'], 'end_time');
  if (endMs < startMs) throw field.bad('end_time before start_time');
  const index = field.integer(result['index'], 'index');
  if (index < 0) throw field.bad('index');
  const words = result['word_list'] ?? [];
  return {
    sliceType,
    index,
    startMs,
    endMs,
    text: field.text(result['voice_text_str'], 'voice_text_str'),
    words: field.list(words, 'word_list').map(readWord),
  };
}

function readWord(raw: unknown): TencentWord {
  if (!isObject(raw)) throw field.bad('word');
  const startMs = field.time(raw['start_time'], 'word start_time');
  const endMs = field.time(raw['end_time'], 'word end_time');
  if (endMs < startMs) throw field.bad('word end_time before start_time');
  return { text: field.text(raw['word'], 'word text'), startMs, endMs };
}
