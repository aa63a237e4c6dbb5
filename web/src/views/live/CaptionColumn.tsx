import { ArrowDown, AudioLines } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'zustand';
import type { CaptionLine } from '../../state/stores/captions';
import { t } from '../../state/texts';
import { CaptionRow } from './CaptionRow';
import { rowOpacity } from './fade';
import { useLiveDeps } from './liveDeps';
import { isRecording } from './markAction';
import { LineMenu, type MenuClose, type MenuPoint } from './LineMenu';
import { LiveRow } from './LiveRow';
import { MarkEditor } from './MarkEditor';
import { speakerTags } from './speakers';
import { useFollowing } from './useFollowing';
import { useLineJump } from './useLineJump';
import { useWidthAnchor } from './useWidthAnchor';
import { stepBack, tailStart } from './windowing';

/** Earlier lines are added a step at a time, between frames the reader is scrolling. */
export const IDLE_STEP_MS = 50;

export function CaptionColumn({ reducedMotion }: { reducedMotion: boolean }) {
  const { captions, session, actions, markEditor, settings, lineJump, now } = useLiveDeps();
  // The line being spoken changes up to ten times a second: only its own row follows
  // it, not the column with its hundred rows.
  const lines = useStore(captions, (current) => current.lines);
  const speaking = useStore(captions, (current) => current.live.text !== '');
  const state = useStore(session, (current) => current.state);
  const editor = useStore(markEditor);
  const { showTimestamps, captionSize } = useStore(settings.store, (current) => current.settings);
  const column = useRef<HTMLDivElement>(null);
  const { following, backToLive, leave, keepAtEnd } = useFollowing(column, lines.length, reducedMotion);
  const start = useRenderStart(lines.length, following, column);
  const highlighted = useLineJump(lineJump, column, lines, start, leave);
  const menu = useLineMenu(lines);
  useWidthAnchor(column);
  const awayFrom = useAwayCount(lines.length, following);

  const tags = useMemo(() => speakerTags(lines), [lines]);
  // While recording, the row being spoken keeps its place even between sentences, so
  // a new sentence neither scrolls the column nor moves the older rows' fade.
  const liveSlot = isRecording(state) || speaking;
  const newestOffset = liveSlot ? 1 : 0;
  const retry = useMemo(() => (actions === null ? null : (lineId: string) => actions.retryTranslation(lineId)), [actions]);
  const editing = isRecording(state) ? editor.lineId : null;
  const empty = lines.length === 0 && !speaking;

  return (
    <div className="caption-area" data-caption-size={captionSize} data-timestamps={showTimestamps ? 'on' : 'off'}>
      <div ref={column} className="caption-column" role="log" aria-live="polite" aria-label={t('live.captions')} tabIndex={0}>
        {empty ? (
          <div className={`caption-empty ${isRecording(state) || state === 'connecting' ? 'is-running' : ''}`}>
            <AudioLines aria-hidden size={56} strokeWidth={1.25} />
            <p>{t(isRecording(state) ? 'live.emptyRunning' : 'live.empty')}</p>
          </div>
        ) : (
          <div className="caption-rows" onContextMenu={menu.onContextMenu} onKeyDown={menu.onKeyDown}>
            {lines.slice(start).map((line, offset) => {
              const index = start + offset;
              const editorSeq = editing === line.id && line.bookmarked === true ? editor.seq : null;
              return (
                <CaptionRow
                  key={line.id}
                  line={line}
                  speaker={tags.get(line.id)}
                  opacity={rowOpacity(lines.length - 1 - index + newestOffset, following)}
                  highlighted={highlighted === line.id}
                  now={now}
                  onRetry={retry}
                >
                  {editorSeq !== null && <MarkEditor key={editorSeq} line={line} captions={captions} editor={markEditor} now={now} />}
                </CaptionRow>
              );
            })}
            {liveSlot && (
<LiveRow captions={captions} listening={state === 'live'} onContentChange={keepAtEnd} />
            )}
          </div>
        )}
      </div>
      {menu.open !== null && <LineMenu line={menu.open.line} at={menu.open.at} onClose={menu.close} />}
      {!following && (
        <button type="button" className="back-to-live" onClick={backToLive}>
          <ArrowDown aria-hidden size={15} />
          {awayFrom > 0 ? t('live.backToLiveCount', { n: awayFrom }) : t('live.backToLive')}
        </button>
      )}
    </div>
  );

}

/**
 * The first rendered line: the tail while following; while the reader is away it moves
 * back a step at a time in idle moments, keeping what the reader sees in place.
 */
function useRenderStart(count: number, following: boolean, column: React.RefObject<HTMLDivElement | null>): number {
  const [awayStart, setAwayStart] = useState<number | null>(null);
  const heightBefore = useRef<number | null>(null);
  if (following && awayStart !== null) setAwayStart(null);
  const start = following || awayStart === null ? tailStart(count) : awayStart;

  useEffect(() => {
    if (following || start === 0) return;
    const timer = setTimeout(() => {
      heightBefore.current = column.current?.scrollHeight ?? null;
      setAwayStart(stepBack(start));
    }, IDLE_STEP_MS);
    return () => clearTimeout(timer);
  }, [following, start, column]);

  useLayoutEffect(() => {
    if (column.current === null || heightBefore.current === null) return;
    shiftBy(column.current, heightBefore.current);
    heightBefore.current = null;
  }, [start, column]);
  return start;
}

/** The line context menu: opened by a right click or, on a focused line, the menu key or Shift+F10. */
function useLineMenu(lines: readonly CaptionLine[]) {
  const [opened, setOpened] = useState<{ lineId: string; at: MenuPoint } | null>(null);
  const line = opened === null ? undefined : lines.find((candidate) => candidate.id === opened.lineId);

  const openFor = (target: EventTarget, at: (row: HTMLElement) => MenuPoint): boolean => {
    const row = target instanceof Element ? target.closest<HTMLElement>('[data-line-id]') : null;
    const lineId = row?.dataset['lineId'];
    const found = lines.find((candidate) => candidate.id === lineId);
    if (row === null || found === undefined || found.gap !== undefined) return false;
    setOpened({ lineId: found.id, at: at(row) });
    return true;
  };
  const onContextMenu = (event: React.MouseEvent) => {
    if (openFor(event.target, () => ({ x: event.clientX, y: event.clientY }))) event.preventDefault();
  };
  const onKeyDown = (event: React.KeyboardEvent) => {
    const asked = event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey);
    if (asked && openFor(event.target, belowStart)) event.preventDefault();
  };
  const close = useCallback(
    (how: MenuClose) => {
      if (how === 'done' && opened !== null) rowOfLine(opened.lineId)?.focus();
      setOpened(null);
    },
    [opened],
  );
  return { open: line === undefined || opened === null ? null : { line, at: opened.at }, onContextMenu, onKeyDown, close };
}

function belowStart(row: HTMLElement): MenuPoint {
  const box = row.getBoundingClientRect();
  return { x: box.left + 24, y: box.top + Math.min(box.height, 28) };
}

function rowOfLine(lineId: string): HTMLElement | null {
  for (const row of document.querySelectorAll<HTMLElement>('.caption-row[data-line-id]')) {
    if (row.dataset['lineId'] === lineId) return row;
  }
  return null;
}

/** Lines committed since the reader left the live end. */
function useAwayCount(count: number, following: boolean): number {
  const [leftAt, setLeftAt] = useState<number | null>(null);
  if (!following && leftAt === null) setLeftAt(count);
  if (following && leftAt !== null) setLeftAt(null);
  return following || leftAt === null ? 0 : count - leftAt;
}

/** Keeps the reader's view in place after rows were added above it. */
function shiftBy(element: HTMLElement, heightBefore: number): void {
  element.scrollTop += element.scrollHeight - heightBefore;
}
