import type { BackfillState, CaptionLine, MarkTag } from '../captionLine';
import type { KeyPoint } from './keyPoints';

// The rows of the two line files. Both files are append-only logs: a row is never
// rewritten, later rows amend earlier ones (a translation, a backfill state, the
// mark state of a sentence), so a crash loses at most the rows not yet appended.

export const SENTENCES_FILE = 'sentences.jsonl';
export const EVENTS_FILE = 'events.jsonl';
export type LineFile = typeof SENTENCES_FILE | typeof EVENTS_FILE;

/** The complete mark state of a sentence. */
export interface MarkState {
  readonly marked: boolean;
  readonly note: string;
  readonly tags: readonly MarkTag[];
}

export const UNMARKED: MarkState = { marked: false, note: '', tags: [] };

export function markStateOf(line: CaptionLine): MarkState {
  if (!line.bookmarked) return UNMARKED;
  return { marked: true, note: line.note ?? '', tags: line.tags ?? [] };
}

export function sameMarkState(a: MarkState, b: MarkState): boolean {
  return a.marked === b.marked && a.note === b.note && a.tags.join(',') === b.tags.join(',');
}

export function sentenceRow(line: CaptionLine): string {
  return JSON.stringify({
    t: 's',
    id: line.id,
    startMs: line.startMs,
    wallMs: line.wallMs,
    source: line.source,
    ...(line.sourceLang !== undefined ? { sourceLang: line.sourceLang } : {}),
    paragraphStart: line.paragraphStart,
    ...(line.speaker !== undefined ? { speaker: line.speaker } : {}),
    ...(line.backfillOf !== undefined ? { backfillOf: line.backfillOf } : {}),
  });
}

/** The kind stays "zh" whatever the target language; an empty text means none. */
export function translationRow(id: string, text: string): string {
  return JSON.stringify({ t: 'zh', id, text });
}

export function gapRow(line: CaptionLine): string {
  const backfill: BackfillState | undefined = line.gap?.backfill;
  return JSON.stringify({
    t: 'gap',
    id: line.id,
    wallMs: line.wallMs,
    fromMs: line.gap?.fromMs ?? line.startMs,
    toMs: line.gap?.toMs ?? line.startMs,
    ...(backfill !== undefined ? { backfill } : {}),
  });
}

export function markRow(sentenceId: string, wallMs: number, state: MarkState): string {
  if (!state.marked) return JSON.stringify({ type: 'unmark', sentenceId, wallMs });
  return JSON.stringify({
    type: 'mark',
    sentenceId,
    wallMs,
    ...(state.note !== '' ? { note: state.note } : {}),
    ...(state.tags.length > 0 ? { tags: state.tags } : {}),
  });
}

export function keyPointRow(point: KeyPoint): string {
  return JSON.stringify({
    type: point.type,
    id: point.id,
    title: point.title,
    body: point.body,
    refSentenceIds: point.refSentenceIds,
    wallMs: point.wallMs,
    ...(point.type === 'question' && point.answerBy !== undefined ? { answerBy: point.answerBy } : {}),
  });
}
