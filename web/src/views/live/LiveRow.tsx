import { formatWallTime } from './wallTime';

interface LiveRowProps {
  readonly live: { readonly text: string; readonly wallMs: number | null };
  readonly translation: string;
  readonly translationExpected: boolean;
}

/** The sentence being spoken, with a caret, and its live translation below. */
export function LiveRow({ live, translation, translationExpected }: LiveRowProps) {
  return (
    <div className="caption-row is-live" data-testid="live-row">
      <div className="caption-meta">
        {live.wallMs !== null && <time className="caption-time">{formatWallTime(live.wallMs)}</time>}
      </div>
      <div className="caption-body">
        <div className="caption-source">
          {live.text}
          <span className="caret" aria-hidden />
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
