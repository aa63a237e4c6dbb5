import type { BackfillState, CaptionLine } from '../captionLine';
import { EMPTY_CONTEXT, type CourseContext } from './courseContext';
import type { KeyPoint } from './keyPoints';
import type { ExtraFields, LectureFields } from './lectureJson';
import { EVENTS_FILE, SENTENCES_FILE, type LineFile, type MarkState } from './rows';

/** What was last written for a line: a sentence's translation, a gap's backfill state. */
export type Written =
  | { readonly kind: 'sentence'; readonly translation: string | null }
  | { readonly kind: 'gap'; readonly backfill: BackfillState | null };

export interface FileTrouble {
  /** Busy failures in a row. */
  busy: number;
  busyReported: boolean;
  troubleReported: boolean;
}

/** The writer's memory of one lecture touched in this run. */
export interface LectureRecord {
  readonly vault: string;
  /** Null until the host gave the directory, and for a lecture that never got one. */
  dir: string | null;
  /** Every directory this lecture had in this run (it may be moved). */
  readonly dirs: Set<string>;
  id: string;
  readonly telemetryId: string;
  extra: ExtraFields;
  startedAt: number;
  endedAt: number | null;
  readonly translateTo: string;
  title: string | null;
  titleEdited: boolean;
  folder: string | null;
  context: CourseContext;
  /** Ids on screen before the recording began; never saved. */
  readonly preIds: ReadonlySet<string>;
  readonly written: Map<string, Written>;
  /** The lecture's lines, in commit order. */
  readonly lines: Map<string, CaptionLine>;
  readonly marks: Map<string, MarkState>;
  readonly keyPoints: KeyPoint[];
  /** Rows not yet appended, per file, oldest first. */
  readonly backlog: Record<LineFile, string[]>;
  /** A continuation's gap row, written once the session goes live. */
  pendingGapRow: string | null;
  dirty: boolean;
  failed: boolean;
  retired: boolean;
  flushTimer: unknown;
  /** Per file, the trouble its writes are in since they last succeeded. */
  readonly trouble: Map<string, FileTrouble>;
  retriesAfterStop: number;
  audioFailed: boolean;
  wentLive: boolean;
  /** Created by this run (not a continuation of a saved lecture). */
  created: boolean;
}

export interface NewRecord {
  readonly vault: string;
  readonly id: string;
  readonly telemetryId: string;
  readonly startedAt: number;
  readonly translateTo: string;
  readonly preIds: ReadonlySet<string>;
}

export function newRecord(init: NewRecord): LectureRecord {
  return {
    ...init,
    dir: null,
    dirs: new Set(),
    extra: {},
    endedAt: null,
    title: null,
    titleEdited: false,
    folder: null,
    context: EMPTY_CONTEXT,
    written: new Map(),
    lines: new Map(),
    marks: new Map(),
    keyPoints: [],
    backlog: { [SENTENCES_FILE]: [], [EVENTS_FILE]: [] },
    pendingGapRow: null,
    dirty: false,
    failed: false,
    retired: false,
    flushTimer: null,
    trouble: new Map(),
    retriesAfterStop: 0,
    audioFailed: false,
    wentLive: false,
    created: true,
  };
}

export function setDir(record: LectureRecord, dir: string): void {
  record.dir = dir;
  record.dirs.add(dir);
}

export function sentenceCount(record: LectureRecord): number {
  let count = 0;
  for (const line of record.lines.values()) if (line.gap === undefined) count += 1;
  return count;
}

export function hasBacklog(record: LectureRecord): boolean {
  return record.backlog[SENTENCES_FILE].length > 0 || record.backlog[EVENTS_FILE].length > 0;
}

export function recordFields(record: LectureRecord): LectureFields {
  return {
    extra: record.extra,
    id: record.id,
    startedAt: record.startedAt,
    endedAt: record.endedAt,
    title: record.title,
    titleEdited: record.titleEdited,
    sentences: sentenceCount(record),
    folder: record.folder,
    telemetryId: record.telemetryId,
    context: record.context,
    translateTo: record.translateTo,
  };
}
