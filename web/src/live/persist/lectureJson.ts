import type { CourseContext } from './courseContext';

// `lecture.json` as the writer produces it: the keys it does not own, read from an
// existing record, kept as they were, then its own keys.

export const LECTURE_FILE = 'lecture.json';

/** The keys the writer owns; everything else in a record is carried along. */
const OWN_KEYS = [
  'version',
  'id',
  'startedAt',
  'endedAt',
  'title',
  'titleEdited',
  'sentences',
  'folder',
  'telemetryId',
  'context',
  'translateTo',
] as const;

export type ExtraFields = Readonly<Record<string, unknown>>;

export interface LectureFields {
  readonly extra: ExtraFields;
  readonly id: string;
  readonly startedAt: number;
  readonly endedAt: number | null;
  readonly title: string | null;
  readonly titleEdited: boolean;
  /** Count of non-gap lines. */
  readonly sentences: number;
  readonly folder: string | null;
  readonly telemetryId: string;
  readonly context: CourseContext;
  readonly translateTo: string;
}

export function extraFields(record: Readonly<Record<string, unknown>>): ExtraFields {
  return Object.fromEntries(Object.entries(record).filter(([key]) => !(OWN_KEYS as readonly string[]).includes(key)));
}

export function lectureJson(fields: LectureFields): string {
  const record = {
    ...fields.extra,
    version: 1,
    id: fields.id,
    startedAt: fields.startedAt,
    endedAt: fields.endedAt,
    title: fields.title,
    titleEdited: fields.titleEdited,
    sentences: fields.sentences,
    folder: fields.folder,
    telemetryId: fields.telemetryId,
    context: fields.context,
    translateTo: fields.translateTo,
  };
  return JSON.stringify(record, null, 2);
}
