import { formatDuration, t } from '../../state/texts';
import type { BackfillState } from '../captionLine';
import type { WriterTexts } from './writerDeps';

const NUMERIC = /^\d+$/;

/** The gap text for a backfill state: recovering, recovered, or a plain gap. */
export function gapText(backfill: BackfillState | undefined, durationMs: number): string {
  const duration = formatDuration(Math.max(0, durationMs));
  if (backfill === 'pending') return t('live.backfillPending', { duration });
  if (backfill === 'done') return t('live.backfillDone', { duration });
  return t('live.audioGap', { duration });
}

/** The texts of the lecture files in the interface's language. */
export function writerTexts(): WriterTexts {
  return {
    gapText,
    speakerLabel: (speaker) => (NUMERIC.test(speaker) ? t('live.speaker', { n: speaker }) : speaker),
    get keyPointsTitle() {
      return t('analysis.title');
    },
  };
}
