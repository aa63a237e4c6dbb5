import { isSourceLang, type BackfillState, type CaptionLine } from '../captionLine';
import { finiteNumber, parseRows, type Row } from './jsonRows';

/** The display text of a gap line for its backfill state and length. */
export type GapText = (backfill: BackfillState | undefined, durationMs: number) => string;

/**
 * Lines from `sentences.jsonl`, in commit order. Rows that break the format are
 * skipped; a repeated sentence keeps its first row.
 */
export function readSentences(text: string | null, gapText: GapText): CaptionLine[] {
  const lines = new Map<string, CaptionLine>();
  for (const row of parseRows(text)) {
    const id = row['id'];
    if (typeof id !== 'string') continue;
    const existing = lines.get(id);
    const next = applyRow(row, id, existing, gapText);
    if (next !== existing && next !== undefined) lines.set(id, next);
  }
  return [...lines.values()];
}

function applyRow(row: Row, id: string, existing: CaptionLine | undefined, gapText: GapText): CaptionLine | undefined {
  switch (row['t']) {
    case 's':
      return existing ?? sentenceLine(row, id);
    case 'zh':
      return existing ? withTranslation(existing, row['text']) : undefined;
    case 'gap':
      return gapLine(row, id, existing, gapText);
    default:
      // A kind from a newer version: kept on disk, not shown.
      return existing;
  }
}

function sentenceLine(row: Row, id: string): CaptionLine | undefined {
  const source = row['source'];
  const wallMs = finiteNumber(row['wallMs']);
  if (typeof source !== 'string' || wallMs === null) return undefined;
  const { sourceLang, speaker, backfillOf } = row;
  return {
    id,
    startMs: finiteNumber(row['startMs']) ?? 0,
    wallMs,
    source,
    ...(isSourceLang(sourceLang) ? { sourceLang } : {}),
    translation: null,
    expectTranslation: false,
    translationFailed: false,
    paragraphStart: row['paragraphStart'] === true,
    ...(typeof speaker === 'string' ? { speaker } : {}),
    bookmarked: false,
    ...(typeof backfillOf === 'string' ? { backfillOf } : {}),
    committedAtMs: wallMs,
  };
}

function withTranslation(line: CaptionLine, text: unknown): CaptionLine {
  if (line.gap !== undefined || line.sourceLang !== undefined || typeof text !== 'string') return line;
  return { ...line, translation: text === '' ? null : text };
}

/** A backfill still "pending" on disk was cut off by the end of the run: it failed. */
function storedBackfill(value: unknown): BackfillState | undefined {
  if (value === undefined) return undefined;
  return value === 'done' ? 'done' : 'failed';
}

function gapLine(row: Row, id: string, existing: CaptionLine | undefined, gapText: GapText): CaptionLine | undefined {
  const backfill = storedBackfill(row['backfill']);
  if (existing) {
    if (existing.gap === undefined) return existing;
    const gap = { fromMs: existing.gap.fromMs, toMs: existing.gap.toMs, ...(backfill !== undefined ? { backfill } : {}) };
    return { ...existing, gap, source: gapText(backfill, gap.toMs - gap.fromMs) };
  }
  const wallMs = finiteNumber(row['wallMs']);
  if (wallMs === null) return undefined;
  const fromMs = finiteNumber(row['fromMs']) ?? 0;
  const toMs = finiteNumber(row['toMs']) ?? fromMs;
  return {
    id,
    startMs: fromMs,
    wallMs,
    source: gapText(backfill, toMs - fromMs),
    translation: null,
    expectTranslation: false,
    translationFailed: false,
    paragraphStart: true,
    bookmarked: false,
    gap: { fromMs, toMs, ...(backfill !== undefined ? { backfill } : {}) },
    committedAtMs: wallMs,
  };
}
