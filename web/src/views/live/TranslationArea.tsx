import { LoaderCircle, RotateCw } from 'lucide-react';
import { useState } from 'react';
import type { CaptionLine } from '../../state/stores/captions';
import { t } from '../../state/texts';
import { useRedrawAt } from './useNow';

/** How long an expected translation keeps the row's height before the row gives it up. */
export const PLACEHOLDER_MS = 2500;

interface TranslationAreaProps {
  readonly line: CaptionLine;
  readonly now: () => number;
  readonly onRetry: ((lineId: string) => void) | null;
}

export function TranslationArea({ line, now, onRetry }: TranslationAreaProps) {
  const [retried, setRetried] = useState<CaptionLine | null>(null);
  const revised = useRevised(line.translation);
  const placeholderUntil = line.expectTranslation && line.translation === null ? (line.committedAtMs ?? 0) + PLACEHOLDER_MS : null;
  useRedrawAt(placeholderUntil, now);

  if (line.translationFailed === true) {
    // The spinner stays until the line changes: a translation or a new failure.
    if (retried === line) {
      return (
        <div className="caption-translation is-pending" role="status" aria-label={t('live.translating')}>
          <LoaderCircle aria-hidden size={14} className="spin" />
        </div>
      );
    }
    return (
      <div className="caption-translation">
        <button
          type="button"
          className="link-button"
          disabled={onRetry === null}
          onClick={() => {
            setRetried(line);
            onRetry?.(line.id);
          }}
        >
          <RotateCw aria-hidden size={13} />
          {t('live.retryTranslation')}
        </button>
      </div>
    );
  }
  if (line.translation !== null && line.translation !== '') {
    return (
      <div className="caption-translation">
        {line.translation}
        {revised && <span className="caption-revised">{t('live.revised')}</span>}
      </div>
    );
  }
  if (placeholderUntil !== null && now() < placeholderUntil) return <div className="caption-translation is-placeholder" aria-hidden />;
  return null;
}

/** True once a translation replaced an earlier, different one. */
function useRevised(translation: string | null): boolean {
  const [first, setFirst] = useState<string | null>(null);
  if (first === null && translation !== null && translation !== '') setFirst(translation);
  return first !== null && translation !== null && translation !== '' && translation !== first;
}
