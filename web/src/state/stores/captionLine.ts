// The caption line: one committed sentence, gap marker or backfilled line, as the
// captions store holds it and as the lecture files store it. The sentence pipeline
// commits these; the lecture writer saves them and reads them back.

export type MarkTag = 'mistranslated' | 'key' | 'confused';

/** Tags always appear in this order, on screen and on disk. */
export const MARK_TAGS: readonly MarkTag[] = ['mistranslated', 'key', 'confused'];

export type BackfillState = 'pending' | 'done' | 'failed';

/** Languages a line can already be in, so that it is never translated. */
export type SourceLang = 'zh' | 'en' | 'ja' | 'ko';

export const SOURCE_LANGS: readonly SourceLang[] = ['zh', 'en', 'ja', 'ko'];

export interface GapSpan {
  readonly fromMs: number;
  readonly toMs: number;
  readonly backfill?: BackfillState;
}

export interface CaptionLine {
  /** The sentence or gap id. */
  readonly id: string;
  /** Session time of the start (a gap: its `fromMs`). */
  readonly startMs: number;
  /** Wall-clock time of the start. */
  readonly wallMs: number;
  /** The recognised text (a gap: its display text). */
  readonly source: string;
  /** Present when the text already is in the target language. */
  readonly sourceLang?: SourceLang;
  readonly translation: string | null;
  readonly expectTranslation: boolean;
  readonly translationFailed?: boolean;
  readonly paragraphStart: boolean;
  readonly speaker?: string;
  readonly bookmarked?: boolean;
  /** Only on marked lines. */
  readonly note?: string;
  /** Only on marked lines, in `MARK_TAGS` order. */
  readonly tags?: readonly MarkTag[];
  readonly gap?: GapSpan;
  /** For lines recovered by backfill: the id of their gap line. */
  readonly backfillOf?: string;
  /** Wall-clock time of the commit (the captions store sets it); never stored. */
  readonly committedAtMs?: number;
}

export function isSourceLang(value: unknown): value is SourceLang {
  return typeof value === 'string' && (SOURCE_LANGS as readonly string[]).includes(value);
}

/** The known tags among `values`, once each, in their fixed order. */
export function orderedTags(values: readonly unknown[]): MarkTag[] {
  return MARK_TAGS.filter((tag) => values.includes(tag));
}
