import { Bookmark, CloudOff } from 'lucide-react';
import { memo } from 'react';
import type { CaptionLine } from '../../state/stores/captions';
import { t } from '../../state/texts';
import { isNumericSpeaker, type SpeakerTag } from './speakers';
import { TranslationArea } from './TranslationArea';
import { formatWallTime } from './wallTime';

interface CaptionRowProps {
  readonly line: CaptionLine;
  readonly speaker: SpeakerTag | undefined;
  readonly opacity: number;
  readonly highlighted: boolean;
  readonly now: () => number;
  readonly onRetry: ((lineId: string) => void) | null;
  readonly children?: React.ReactNode;
}

export const CaptionRow = memo(function CaptionRow({ line, speaker, opacity, highlighted, now, onRetry, children }: CaptionRowProps) {
  if (line.gap !== undefined) {
    return (
      <div className="caption-row caption-gap" data-line-id={line.id} data-backfill={line.gap.backfill ?? 'none'} style={{ opacity }}>
        <CloudOff aria-hidden size={14} />
        <span>{line.source}</span>
      </div>
    );
  }
  const classes = ['caption-row', line.paragraphStart ? 'is-paragraph' : '', highlighted ? 'is-highlighted' : ''].filter(Boolean);
  return (
    <div className={classes.join(' ')} data-line-id={line.id} style={{ opacity }} tabIndex={0} aria-haspopup="menu">
      <div className="caption-meta">
        <time className="caption-time" dateTime={new Date(line.wallMs).toISOString()}>
          {formatWallTime(line.wallMs)}
        </time>
        {line.bookmarked === true && <Bookmark className="caption-mark" aria-label={t('live.marked')} size={13} fill="currentColor" />}
      </div>
      <div className="caption-body">
        {speaker !== undefined && (
          <span className={`speaker-tag speaker-${speaker.slot}`}>
            {isNumericSpeaker(speaker.label) ? t('live.speaker', { n: speaker.label }) : speaker.label}
          </span>
        )}
        {line.sourceLang === undefined ? (
          <>
            <div className="caption-source">{line.source}</div>
            <TranslationArea line={line} now={now} onRetry={onRetry} />
          </>
        ) : (
          <div className="caption-translation is-own-language">{line.source}</div>
        )}
        {children}
      </div>
    </div>
  );
});
