import { useLayoutEffect } from 'react';
import { useStore } from 'zustand';
import type { StoreApi } from 'zustand/vanilla';
import type { CaptionsState } from '../../state/stores/captions';
import { formatWallTime } from './wallTime';

interface LiveRowProps {
  readonly captions: StoreApi<CaptionsState>;
  /** Recording and not paused: an empty row shows the caret waiting for speech. */
  readonly listening: boolean;
  /** Called after the row's text changed on screen. */
  readonly onContentChange: () => void;
}

/** The sentence being spoken, with a caret, and its live translation below. */
export function LiveRow({ captions, listening, onContentChange }: LiveRowProps) {
  const live = useStore(captions, (current) => current.live);
  const translation = useStore(captions, (current) => current.liveTranslation.text);
  const translationExpected = useStore(captions, (current) => current.liveTranslationExpected);
  useLayoutEffect(onContentChange, [live.text, translation, onContentChange]);

  return (
    <div className="caption-row is-live" data-testid="live-row">
      <div className="caption-meta">
        {live.wallMs !== null && <time className="caption-time">{formatWallTime(live.wallMs)}</time>}
      </div>
      <div className="caption-body">
        <div className="caption-source">
          {live.text}
          {(listening || live.text !== '') && <span className="caret" aria-hidden />}
        </div>
        {translation !== '' ? (
          <div className="caption-translation">{translation}</div>
        ) : (
          translationExpected && <div className="caption-translation is-placeholder" aria-hidden />
        )}
      </div>
    </div>
  );
}
