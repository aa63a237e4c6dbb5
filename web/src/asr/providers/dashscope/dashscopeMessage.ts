import { fieldReader, isObject } from '../../messageFields';
import type { JsonObject } from '../../socket/socketConnection';

// DashScope's task events: started, a result (the current sentence), finished,
// or failed with an error code text.

export interface DashscopeWord {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
}

export interface DashscopeSentence {
  readonly text: string;
  readonly startMs: number;
  /** Absent while the service has not fixed the end. */
  readonly endMs?: number;
  readonly sentenceEnd: boolean;
  readonly words: readonly DashscopeWord[];
}

export type DashscopeEvent =
  | { readonly event: 'task-started' }
  | { readonly event: 'task-finished' }
  | { readonly event: 'task-failed'; readonly errorCode: string }
  | { readonly event: 'result-generated'; readonly sentence?: DashscopeSentence }
  | { readonly event: 'other' };

const field = fieldReader('dashscope');

export function readDashscopeEvent(message: JsonObject): DashscopeEvent {
  const header = field.object(message['header'], 'header');
  const event = field.text(header['event'], 'event');
  switch (event) {
    case 'task-started':
    case 'task-finished':
      return { event };
    case 'task-failed':
      return { event, errorCode: typeof header['error_code'] === 'string' ? header['error_code'] : '' };
    case 'result-generated':
      return readResult(message);
    default:
      return { event: 'other' };
  }
}

function readResult(message: JsonObject): DashscopeEvent {
  const output = field.object(field.object(message['payload'], 'payload')['output'], 'output');
  const sentence = field.object(output['sentence'], 'sentence');
  // Heartbeats keep a silent connection open; they carry no text.
  if (field.flag(sentence['heartbeat'], 'heartbeat')) return { event: 'result-generated' };
  const startMs = field.time(sentence['begin_time'], 'begin_time');
  const end = sentence['end_time'];
  const endMs = end === undefined || end === null ? undefined : field.time(end, 'end_time');
  if (endMs !== undefined && endMs < startMs) throw field.bad('end_time before begin_time');
  const words = sentence['words'] ?? [];
  return {
    event: 'result-generated',
    sentence: {
      text: field.text(sentence['text'], 'text'),
      startMs,
      ...(endMs === undefined ? {} : { endMs }),
      sentenceEnd: field.flag(sentence['sentence_end'], 'sentence_end'),
      words: field.list(words, 'words').map(readWord),
    },
  };
}

function readWord(raw: unknown): DashscopeWord {
  if (!isObject(raw)) throw field.bad('word');
  const startMs = field.time(raw['begin_time'], 'word begin_time');
  const endMs = field.time(raw['end_time'], 'word end_time');
  if (endMs < startMs) throw field.bad('word end_time before begin_time');
  const punctuation = raw['punctuation'] ?? '';
  return { text: field.text(raw['text'], 'word text') + field.text(punctuation, 'punctuation'), startMs, endMs };
}
