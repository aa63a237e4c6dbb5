import { orderedTags, type CaptionLine } from '../captionLine';
import { finiteNumber, parseRows, type Row } from './jsonRows';
import { isKeyPointType, withoutSupersededQuestions, type KeyPoint } from './keyPoints';

export interface ReadEvents {
  readonly lines: CaptionLine[];
  readonly keyPoints: KeyPoint[];
}

/**
 * Applies the mark rows of `events.jsonl` in order (each one the complete mark state
 * of its sentence) and collects the key points.
 */
export function readEvents(text: string | null, lines: readonly CaptionLine[]): ReadEvents {
  const byId = new Map(lines.map((line) => [line.id, line]));
  const keyPoints = new Map<string, KeyPoint>();
  for (const row of parseRows(text)) {
    const type = row['type'];
    if (type === 'mark' || type === 'unmark') {
      applyMark(byId, row, type === 'mark');
      continue;
    }
    const point = keyPointOf(row);
    if (point && !keyPoints.has(point.id)) keyPoints.set(point.id, point);
  }
  return { lines: lines.map((line) => byId.get(line.id) ?? line), keyPoints: withoutSupersededQuestions([...keyPoints.values()]) };
}

function applyMark(byId: Map<string, CaptionLine>, row: Row, marked: boolean): void {
  const id = row['sentenceId'];
  const line = typeof id === 'string' ? byId.get(id) : undefined;
  if (line === undefined || line.gap !== undefined) return;
  const rest = withoutMark(line);
  if (!marked) {
    byId.set(line.id, { ...rest, bookmarked: false });
    return;
  }
  const note = row['note'];
  const tags = Array.isArray(row['tags']) ? orderedTags(row['tags']) : [];
  byId.set(line.id, {
    ...rest,
    bookmarked: true,
    ...(typeof note === 'string' && note !== '' ? { note } : {}),
    ...(tags.length > 0 ? { tags } : {}),
  });
}

function keyPointOf(row: Row): KeyPoint | null {
  const { type, id, title, body, refSentenceIds, answerBy } = row;
  const wallMs = finiteNumber(row['wallMs']);
  if (!isKeyPointType(type) || typeof id !== 'string' || typeof title !== 'string' || typeof body !== 'string') return null;
  if (wallMs === null || !Array.isArray(refSentenceIds)) return null;
  if (!refSentenceIds.every((ref): ref is string => typeof ref === 'string')) return null;
  return {
    type,
    id,
    title,
    body,
    refSentenceIds,
    wallMs,
    ...(type === 'question' && (answerBy === 'teacher' || answerBy === 'model') ? { answerBy } : {}),
  };
}

function withoutMark(line: CaptionLine): CaptionLine {
  const copy = { ...line };
  delete copy.note;
  delete copy.tags;
  return copy;
}
