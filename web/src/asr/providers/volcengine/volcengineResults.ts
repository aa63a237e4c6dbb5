import type { RecognitionEvent, RecognizedWord } from '../../events';
import { fieldReader, isObject } from '../../messageFields';
import type { JsonObject } from '../../socket/socketConnection';

// Volcengine's results: every response repeats the utterances so far. A definite
// utterance is final (reported once, by its start time) and ends with an
// endpoint; the last utterance still open is the partial.

interface Utterance {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly definite: boolean;
  readonly words: readonly RecognizedWord[];
}

const field = fieldReader('volcengine');

export class VolcengineReader {
  private lastFinalStartMs = -1;
  private latestFinalEndMs = 0;
  private partialText = '';

  get committedMs(): number {
    return this.latestFinalEndMs;
  }

  response(payload: JsonObject, emit: (event: RecognitionEvent) => void): void {
    const result = payload['result'];
    // The first answers acknowledge the request and carry no result yet.
    if (result === undefined || result === null) return;
    const utterances = field.list(field.object(result, 'result')['utterances'] ?? [], 'utterances').map(readUtterance);
    for (const utterance of utterances) if (utterance.definite) this.final(utterance, emit);
    const open = utterances.filter((utterance) => !utterance.definite).at(-1);
    const text = open?.text ?? '';
    if (text === this.partialText) return;
    this.partialText = text;
    const startMs = open?.startMs ?? this.latestFinalEndMs;
    emit({ type: 'partial', text, startMs, endMs: Math.max(startMs, open?.endMs ?? startMs) });
  }

  private final(utterance: Utterance, emit: (event: RecognitionEvent) => void): void {
    if (utterance.startMs <= this.lastFinalStartMs) return;
    this.lastFinalStartMs = utterance.startMs;
    this.latestFinalEndMs = Math.max(this.latestFinalEndMs, utterance.endMs);
    const text = utterance.text.trim();
    if (text === '') return;
    const { words } = utterance;
    emit({ type: 'final', text, startMs: utterance.startMs, endMs: utterance.endMs, ...(words.length > 0 ? { words } : {}) });
    emit({ type: 'endpoint', tMs: utterance.endMs });
  }
}

function readUtterance(raw: unknown): Utterance {
  const utterance = field.object(raw, 'utterance');
  const definite = field.flag(utterance['definite'], 'definite');
  const start = number(utterance['start_time'], 'start_time');
  const end = number(utterance['end_time'], 'end_time');
  // An open utterance may not have its times yet; a definite one must.
  if (definite && (start < 0 || end < start)) throw field.bad('utterance times');
  return {
    text: field.text(utterance['text'], 'text'),
    startMs: Math.max(0, start),
    endMs: Math.max(0, start, end),
    definite,
    words: field.list(utterance['words'] ?? [], 'words').flatMap(readWord),
  };
}

/** A word with its times; blanks and words without times (-1) are left out. */
function readWord(raw: unknown): RecognizedWord[] {
  if (!isObject(raw)) throw field.bad('word');
  const text = field.text(raw['text'], 'word text');
  const startMs = number(raw['start_time'], 'word start_time');
  const endMs = number(raw['end_time'], 'word end_time');
  if (text.trim() === '' || startMs < 0 || endMs < 0) return [];
  if (endMs < startMs) throw field.bad('word end_time before start_time');
  return [{ text, startMs, endMs }];
}

function number(value: unknown, name: string): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) throw field.bad(name);
  return value;
}
