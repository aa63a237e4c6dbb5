// The course context a lecture carries in `lecture.json`. Only the outline is
// checked here (version, topic, term and material lists); the term-by-term rules
// belong to the glossary.

export interface CourseContext {
  readonly version: 1;
  readonly topic: string;
  readonly terms: readonly unknown[];
  readonly materials: readonly unknown[];
  readonly shared?: boolean;
  readonly [key: string]: unknown;
}

export const EMPTY_CONTEXT: CourseContext = { version: 1, topic: '', terms: [], materials: [], shared: true };

/** The context, or null when it is not one; a missing context is the empty one. */
export function readCourseContext(value: unknown): CourseContext | null {
  if (value === undefined) return EMPTY_CONTEXT;
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (record['version'] !== 1 || typeof record['topic'] !== 'string') return null;
  if (!Array.isArray(record['terms']) || !Array.isArray(record['materials'])) return null;
  if (record['shared'] !== undefined && typeof record['shared'] !== 'boolean') return null;
  return record as CourseContext;
}
