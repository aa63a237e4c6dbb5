import { ArrowDown, AudioLines } from 'lucide-react';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { t } from '../../state/texts';
import { CaptionRow } from './CaptionRow';
import { rowOpacity } from './fade';
import { useLiveDeps } from './liveDeps';
import { isRecording } from './markAction';
import { LiveRow } from './LiveRow';
import { MarkEditor } from './MarkEditor';
import { speakerTags } from './speakers';
import { useFollowing } from './useFollowing';
import { useWidthAnchor } from './useWidthAnchor';
import { stepBack, tailStart } from './windowing';

/** Earlier lines are added a step at a time, between frames the reader is scrolling. */
const IDLE_STEP_MS = 50;

export function CaptionColumn({ reducedMotion }: { reducedMotion: boolean }) {
  const { captions, session, actions, markEditor, settings, now } = useLiveDeps();
  const { lines, live, liveTranslation, liveTranslationExpected } = useStore(captions);
  const state = useStore(session, (current) => current.state);
  const editor = useStore(markEditor);
  const { showTimestamps, captionSize } = useStore(settings.store, (current) => current.settings);
  const column = useRef<HTMLDivElement>(null);
  const { following, backToLive } = useFollowing(column, `${lines.length}:${live.text}:${liveTranslation.text}`, reducedMotion);
  const start = useRenderStart(lines.length, following, column);
  useWidthAnchor(column);
  const awayFrom = useAwayCount(lines.length, following);

  const tags = useMemo(() => speakerTags(lines), [lines]);
  const liveShowsTranslation = live.text !== '' && liveTranslation.text !== '';
  const newestOffset = liveShowsTranslation ? 1 : 0;
  const retry = useMemo(() => (actions === null ? null : (lineId: string) => actions.retryTranslation(lineId)), [actions]);
  const editing = isRecording(state) ? editor.lineId : null;
  const empty = lines.length === 0 && live.text === '';

  return (
    <div className="caption-area" data-caption-size={captionSize} data-timestamps={showTimestamps ? 'on' : 'off'}>
      <div ref={column} className="caption-column" role="log" aria-live="polite" aria-label={t('live.captions')} tabIndex={0}>
        {empty ? (
          <div className={`caption-empty ${isRecording(state) || state === 'connecting' ? 'is-running' : ''}`}>
            <AudioLines aria-hidden size={56} strokeWidth={1.25} />
            <p>{t(isRecording(state) ? 'live.emptyRunning' : 'live.empty')}</p>
          </div>
        ) : (
          <div className="caption-rows">
            {lines.slice(start).map((line, offset) => {
              const index = start + offset;
              const editorSeq = editing === line.id && line.bookmarked === true ? editor.seq : null;
              return (
                <CaptionRow
                  key={line.id}
                  line={line}
                  speaker={tags.get(line.id)}
                  opacity={rowOpacity(lines.length - 1 - index + newestOffset, following)}
                  highlighted={false}
                  now={now}
                  onRetry={retry}
                >
                  {editorSeq !== null && <MarkEditor key={editorSeq} line={line} captions={captions} editor={markEditor} now={now} />}
                </CaptionRow>
              );
            })}
            {live.text !== '' && (
              <LiveRow live={live} translation={liveTranslation.text} translationExpected={liveTranslationExpected} />
            )}
          </div>
        )}
      </div>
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
