import { createStore, type StoreApi } from 'zustand/vanilla';

// The committed caption lines of the running session and what is being spoken right
// now. The live view, the captions window and the lecture writer read it; the
// session controller commits to it.

import { MARK_TAGS, type BackfillState, type CaptionLine, type MarkTag } from './captionLine';

export { MARK_TAGS, type BackfillState, type CaptionLine, type GapSpan as GapInfo, type MarkTag } from './captionLine';

export interface CaptionsState {
  readonly lines: readonly CaptionLine[];
  readonly live: { readonly text: string; readonly wallMs: number | null };
  readonly liveTranslation: { readonly source: string; readonly text: string };
  readonly liveTranslationExpected: boolean;
  readonly pendingMark: boolean;
  readonly target: string;
  readonly commit: (line: CaptionLine) => void;
  readonly setLive: (text: string, wallMs: number | null) => void;
  readonly setLiveTranslation: (source: string, text: string) => void;
  readonly setLiveTranslationExpected: (expected: boolean) => void;
  readonly setTranslation: (id: string, text: string) => void;
  readonly setTranslationFailed: (id: string, failed: boolean) => void;
  readonly toggleBookmark: (id: string) => void;
  readonly setNote: (id: string, text: string) => void;
  /** Gives whether the tag is now on; null when the line is not marked. */
  readonly toggleTag: (id: string, tag: MarkTag) => boolean | null;
  readonly setPendingMark: (pending: boolean) => void;
  /** Gives false when the gap line is no longer there. */
  readonly resolveBackfill: (gapId: string, state: BackfillState, gapText: string, lines: readonly CaptionLine[]) => boolean;
  readonly clear: () => void;
}

export type CaptionsStore = StoreApi<CaptionsState>;

const EMPTY_LIVE = { text: '', wallMs: null };
const EMPTY_LIVE_TRANSLATION = { source: '', text: '' };

/** The line without the optional fields named. */
function without(line: CaptionLine, ...fields: ReadonlyArray<'note' | 'tags' | 'translationFailed'>): CaptionLine {
  const copy: { -readonly [K in keyof CaptionLine]?: CaptionLine[K] } = { ...line };
  for (const field of fields) delete copy[field];
  return copy as CaptionLine;
}

const withoutMarkDetails = (line: CaptionLine): CaptionLine => without(line, 'note', 'tags');

export function createCaptionsStore(now: () => number = () => Date.now()): CaptionsStore {
  return createStore<CaptionsState>((set, get) => {
    /** Replaces one line through `change`; a change giving the same line changes nothing. */
    const update = (id: string, change: (line: CaptionLine) => CaptionLine) => {
      const { lines } = get();
      const index = lines.findIndex((line) => line.id === id);
      if (index < 0) return;
      const changed = change(lines[index]!);
      if (changed === lines[index]) return;
      set({ lines: lines.with(index, changed) });
    };

    return {
      lines: [],
      live: EMPTY_LIVE,
      liveTranslation: EMPTY_LIVE_TRANSLATION,
      liveTranslationExpected: false,
      pendingMark: false,
      target: 'zh',

      commit(line) {
        const marked = line.bookmarked === true || (get().pendingMark && line.gap === undefined);
        const committed: CaptionLine = { ...line, committedAtMs: now(), ...(marked ? { bookmarked: true } : {}) };
        set({ lines: [...get().lines, committed], pendingMark: false, live: EMPTY_LIVE, liveTranslation: EMPTY_LIVE_TRANSLATION });
      },
      setLive(text, wallMs) {
        const { live } = get();
        if (live.text !== text || live.wallMs !== wallMs) set({ live: { text, wallMs } });
      },
      setLiveTranslation(source, text) {
        const current = get().liveTranslation;
        if (current.source !== source || current.text !== text) set({ liveTranslation: { source, text } });
      },
      setLiveTranslationExpected(expected) {
        if (get().liveTranslationExpected !== expected) set({ liveTranslationExpected: expected });
      },
      setTranslation(id, text) {
        update(id, (line) => {
          if (line.sourceLang !== undefined || line.translation === text) return line;
          return { ...without(line, 'translationFailed'), translation: text };
        });
      },
      setTranslationFailed(id, failed) {
        update(id, (line) => {
          if ((line.translationFailed === true) === failed || (failed && line.sourceLang !== undefined)) return line;
          if (!failed) return without(line, 'translationFailed');
          return { ...line, translationFailed: true, translation: null };
        });
      },
      toggleBookmark(id) {
        update(id, (line) => (line.bookmarked === true ? { ...withoutMarkDetails(line), bookmarked: false } : { ...line, bookmarked: true }));
      },
      setNote(id, text) {
        update(id, (line) => {
          if (line.bookmarked !== true || (line.note ?? '') === text) return line;
          return text === '' ? withoutMarkDetails(line) : { ...line, note: text };
        });
      },
      toggleTag(id, tag) {
        const line = get().lines.find((candidate) => candidate.id === id);
        if (line === undefined || line.bookmarked !== true) return null;
        const had = line.tags?.includes(tag) === true;
        const tags = MARK_TAGS.filter((candidate) => (candidate === tag ? !had : line.tags?.includes(candidate) === true));
        update(id, (current) => (tags.length === 0 ? without(current, 'tags') : { ...current, tags }));
        return !had;
      },
      setPendingMark(pending) {
        if (get().pendingMark !== pending) set({ pendingMark: pending });
      },
      resolveBackfill(gapId, state, gapText, recovered) {
        const { lines } = get();
        const index = lines.findIndex((line) => line.id === gapId);
        const gapLine = lines[index];
        if (gapLine?.gap === undefined) return false;
        let insertAt = index + 1;
        while (lines[insertAt]?.backfillOf === gapId) insertAt += 1;
        const resolved: CaptionLine = { ...gapLine, source: gapText, gap: { ...gapLine.gap, backfill: state } };
        const committedAtMs = now();
        const added = recovered.map((line) => ({ ...line, backfillOf: gapId, committedAtMs }));
        set({ lines: [...lines.slice(0, index), resolved, ...lines.slice(index + 1, insertAt), ...added, ...lines.slice(insertAt)] });
        return true;
      },
      clear() {
        set({ lines: [], live: EMPTY_LIVE, liveTranslation: EMPTY_LIVE_TRANSLATION, liveTranslationExpected: false, pendingMark: false });
      },
    };
  });
}
