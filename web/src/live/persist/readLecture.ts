import { isSourceLang, type CaptionLine } from '../captionLine';
import { isChineseScript } from '../chineseScript';
import { EMPTY_CONTEXT, readCourseContext, type CourseContext } from './courseContext';
import { displayOrder } from './displayOrder';
import { finiteNumber } from './jsonRows';
import type { KeyPoint } from './keyPoints';
import { extraFields, type ExtraFields } from './lectureJson';
import { readEvents } from './readEvents';
import { readSentences, type GapText } from './readSentences';

/** A lecture as read back from its files, for continuing it, the library and repair. */
export interface SavedLecture {
  readonly extra: ExtraFields;
  readonly id: string | null;
  readonly startedAt: number;
  readonly endedAt: number | null;
  readonly title: string | null;
  readonly titleEdited: boolean;
  readonly folder: string | null;
  readonly context: CourseContext;
  readonly lines: readonly CaptionLine[];
  readonly keyPoints: readonly KeyPoint[];
  readonly translateTo: string;
}

export interface LectureTexts {
  /** `lecture.json`; null when missing. */
  readonly record: string | null;
  readonly sentences: string | null;
  readonly events: string | null;
}

export interface ReadOptions {
  readonly now: number;
  readonly gapText: GapText;
}

/**
 * Reads a lecture; null when its record is unreadable. Damaged rows of the line
 * files cost only themselves.
 */
export function readLecture(texts: LectureTexts, options: ReadOptions): SavedLecture | null {
  const record = parseRecord(texts.record);
  if (record === null) return null;
  const id = nonBlank(record['id']);
  if (record['id'] !== undefined && id === null) return null;
  const context = readCourseContext(record['context']) ?? (isObject(record['media']) ? EMPTY_CONTEXT : null);
  if (context === null) return null;

  const storedTarget = record['translateTo'];
  const translateTo = isSourceLang(storedTarget) ? storedTarget : 'zh';
  const ordered = displayOrder(readSentences(texts.sentences, options.gapText));
  const sentences = translateTo === 'zh' ? ordered.map(detectChinese) : ordered;
  const { lines, keyPoints } = readEvents(texts.events, sentences);
  return {
    extra: extraFields(record),
    id: id ?? nonBlank(record['telemetryId']),
    startedAt: finiteNumber(record['startedAt']) ?? lines[0]?.wallMs ?? options.now,
    endedAt: finiteNumber(record['endedAt']),
    title: typeof record['title'] === 'string' ? record['title'] : null,
    titleEdited: record['titleEdited'] === true,
    folder: typeof record['folder'] === 'string' ? record['folder'] : null,
    context,
    lines,
    keyPoints,
    translateTo,
  };
}

function parseRecord(text: string | null): Record<string, unknown> | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (!isObject(value) || value['version'] !== 1) return null;
    return value;
  } catch {
    return null;
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function nonBlank(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

// Records written before the language was stored with each line: a Chinese line
// with Chinese as the target was never meant to be translated.
function detectChinese(line: CaptionLine): CaptionLine {
  if (line.gap !== undefined || line.sourceLang !== undefined || line.translation !== null) return line;
  return isChineseScript(line.source) ? { ...line, sourceLang: 'zh' } : line;
}
