import type { CaptionLine } from '../captionLine';
import type { LectureRecord } from './lectureRecord';
import { gapRow, markRow, markStateOf, sameMarkState, sentenceRow, translationRow, UNMARKED } from './rows';

/** Rows a change of lines produced for one lecture, per file. */
export interface NewRows {
  readonly sentences: string[];
  readonly events: string[];
}

export const noRows = (): NewRows => ({ sentences: [], events: [] });

/**
 * The rows that bring the lecture's files up to date with `line`, remembered as
 * written: a gap when its backfill state changed, a sentence once, its translation
 * whenever it changed, its mark state whenever it changed.
 */
export function collectRows(record: LectureRecord, line: CaptionLine, nowMs: number, out: NewRows): void {
  record.lines.set(line.id, line);
  const written = record.written.get(line.id);
  if (line.gap !== undefined) {
    const backfill = line.gap.backfill ?? null;
    if (written?.kind === 'gap' && written.backfill === backfill) return;
    out.sentences.push(gapRow(line));
    record.written.set(line.id, { kind: 'gap', backfill });
    return;
  }

  const mark = markStateOf(line);
  if (!sameMarkState(mark, record.marks.get(line.id) ?? UNMARKED)) {
    out.events.push(markRow(line.id, nowMs, mark));
    record.marks.set(line.id, mark);
  }

  let translation = written?.kind === 'sentence' ? written.translation : null;
  if (written === undefined) out.sentences.push(sentenceRow(line));
  // An untranslated sentence writes no translation row: null and "" both mean none.
  const text = line.translation ?? '';
  if (text !== (translation ?? '')) {
    out.sentences.push(translationRow(line.id, text));
    translation = text;
  }
  record.written.set(line.id, { kind: 'sentence', translation });
}

/** Counts a saved lecture's lines as written, with their marks, as a continuation does. */
export function rememberSaved(record: LectureRecord, line: CaptionLine): void {
  record.lines.set(line.id, line);
  if (line.gap !== undefined) {
    record.written.set(line.id, { kind: 'gap', backfill: line.gap.backfill ?? null });
    return;
  }
  record.written.set(line.id, { kind: 'sentence', translation: line.translation });
  record.marks.set(line.id, markStateOf(line));
}
