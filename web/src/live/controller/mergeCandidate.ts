// The recent lecture of the same course that a new start merges into: a break
// shorter than the merge gap, on the same calendar day, continues that lecture.

export interface LectureSummary {
  readonly dir: string;
  readonly title: string | null;
  readonly folder: string | null;
  readonly startedAt: number;
  readonly endedAt: number | null;
  readonly media?: boolean;
}

export function readSummaries(listed: readonly unknown[]): LectureSummary[] {
  return listed.filter(isSummary);
}

function isSummary(value: unknown): value is LectureSummary {
  if (typeof value !== 'object' || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    typeof entry['dir'] === 'string' &&
    (typeof entry['folder'] === 'string' || entry['folder'] === null) &&
    typeof entry['startedAt'] === 'number' &&
    (typeof entry['endedAt'] === 'number' || entry['endedAt'] === null)
  );
}

const sameDay = (a: number, b: number) => new Date(a).toDateString() === new Date(b).toDateString();

export function mergeCandidate(lectures: readonly LectureSummary[], folder: string, now: number, gapMinutes: number): LectureSummary | null {
  let best: LectureSummary | null = null;
  for (const lecture of lectures) {
    const { endedAt } = lecture;
    if (lecture.folder !== folder || lecture.media === true || endedAt === null) continue;
    if (endedAt > now || now - endedAt >= gapMinutes * 60_000) continue;
    if (!sameDay(lecture.startedAt, now) || !sameDay(endedAt, now)) continue;
    if (best === null || endedAt > (best.endedAt ?? 0)) best = lecture;
  }
  return best;
}
