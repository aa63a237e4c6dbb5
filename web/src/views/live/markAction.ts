import type { CaptionLine, CaptionsStore } from '../../state/stores/captions';
import type { SessionLinkState } from '../../state/stores/session';
import type { MarkEditorStore } from './markEditorStore';

// The mark button and the "mark" hotkey. While a sentence is being spoken the mark
// waits for it to be committed; otherwise it marks (or unmarks) the latest line.

type SessionView = Pick<SessionLinkState, 'state' | 'stopping' | 'preparingContinuation'>;

export function isRecording(state: SessionLinkState['state']): boolean {
  return state === 'live' || state === 'paused' || state === 'reconnecting';
}

export function canMark(session: SessionView): boolean {
  return isRecording(session.state) && !session.stopping && !session.preparingContinuation;
}

export function latestSentence(lines: readonly CaptionLine[]): CaptionLine | undefined {
  return lines.findLast((line) => line.gap === undefined);
}

/** The mark button looks pressed when the next sentence or the latest one is marked. */
export function markPressed(captions: { lines: readonly CaptionLine[]; live: { text: string }; pendingMark: boolean }): boolean {
  if (captions.pendingMark) return true;
  return captions.live.text === '' && latestSentence(captions.lines)?.bookmarked === true;
}

export function runMarkAction(session: SessionView, captions: CaptionsStore, editor: MarkEditorStore, now: number): void {
  if (!canMark(session)) return;
  const { live, pendingMark, lines, setPendingMark, toggleBookmark } = captions.getState();
  if (live.text !== '' || pendingMark) {
    setPendingMark(!pendingMark);
    return;
  }
  const latest = latestSentence(lines);
  if (latest === undefined) return;
  toggleBookmark(latest.id);
  if (latest.bookmarked === true) editor.getState().close();
  else editor.getState().open(latest.id, now);
}

/**
 * Opens the editor for a line that a pending mark landed on. Gives the teardown.
 */
export function followPendingMarks(captions: CaptionsStore, editor: MarkEditorStore, now: () => number): () => void {
  return captions.subscribe((state, previous) => {
    if (!previous.pendingMark || state.lines.length <= previous.lines.length) return;
    const committed = state.lines.at(-1);
    if (committed?.bookmarked === true && committed.gap === undefined) editor.getState().open(committed.id, now());
  });
}
