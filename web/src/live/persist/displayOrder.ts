import type { CaptionLine } from '../captionLine';

/**
 * Lines in commit order, except that lines recovered by backfill follow their gap
 * line, by start time: a backfill is committed long after the gap it fills. Lines
 * whose gap is missing stay where they are.
 */
export function displayOrder(lines: readonly CaptionLine[]): CaptionLine[] {
  const gapIds = new Set(lines.filter((line) => line.gap !== undefined).map((line) => line.id));
  const recovered = new Map<string, CaptionLine[]>();
  for (const line of lines) {
    if (line.backfillOf === undefined || !gapIds.has(line.backfillOf)) continue;
    const group = recovered.get(line.backfillOf) ?? [];
    group.push(line);
    recovered.set(line.backfillOf, group);
  }
  const ordered: CaptionLine[] = [];
  for (const line of lines) {
    if (line.backfillOf !== undefined && gapIds.has(line.backfillOf)) continue;
    ordered.push(line);
    const group = line.gap !== undefined ? recovered.get(line.id) : undefined;
    if (group) ordered.push(...group.toSorted((a, b) => a.startMs - b.startMs));
  }
  return ordered;
}
