import type { CaptionLine } from '../captionLine';
import type { LectureFiles } from './fileWrites';
import { loadLecture } from './loadLecture';
import type { SavedLecture } from './readLecture';
import type { GapText } from './readSentences';
import { ok, refused, type Result } from './result';
import { BUSY } from './writeFailure';

/** A saved lecture ready to be continued, and the gap line marking the interruption. */
export interface PreparedContinuation {
  readonly saved: SavedLecture;
  readonly gap: CaptionLine;
}

export interface Continuation extends PreparedContinuation {
  readonly vault: string;
  readonly dir: string;
}

export interface ContinuationInput {
  readonly lectures: Pick<LectureFiles, 'read'>;
  readonly vault: string;
  readonly dir: string;
  readonly now: number;
  readonly gapText: GapText;
  /** Rows of this lecture are still waiting to be appended. */
  readonly held: boolean;
}

/**
 * Reads the lecture back and makes the gap line for the time since it ended. Rows
 * still waiting for the files refuse it: reading would lose them.
 */
export async function prepareContinuation(input: ContinuationInput): Promise<Result<PreparedContinuation>> {
  if (input.held) return refused(BUSY);
  const { now, gapText } = input;
  const loaded = await loadLecture(input.lectures, input.vault, input.dir, { now, gapText });
  if (!loaded.ok) return loaded;
  return ok({ saved: loaded.value, gap: gapLine(loaded.value, now, gapText) });
}

function gapLine(saved: SavedLecture, now: number, gapText: GapText): CaptionLine {
  const lastWall = saved.lines.at(-1)?.wallMs ?? saved.startedAt;
  const since = Math.max(saved.endedAt ?? lastWall, lastWall);
  const toMs = Math.max(0, now - since);
  return {
    id: `gap-${now}`,
    startMs: 0,
    wallMs: since,
    source: gapText(undefined, toMs),
    translation: null,
    expectTranslation: false,
    translationFailed: false,
    paragraphStart: true,
    bookmarked: false,
    gap: { fromMs: 0, toMs },
    committedAtMs: now,
  };
}
