import type { RecoveredNotice } from '../live/persist/recovery';
import { RECOVERED_NOTICE_MS } from '../live/persist/recordNotice';
import type { ToastInput } from '../state/stores/toasts';
import { t } from '../state/texts';

/** The notice after start-up recovery, offering to continue the latest recovered lecture. */
export function recoveredToast(notice: RecoveredNotice, continueLecture: (dir: string) => void): ToastInput {
  const { continueDir } = notice;
  return {
    message: t('live.recovered', { count: notice.count, minutes: notice.minutes }),
    kind: 'info',
    duration: RECOVERED_NOTICE_MS,
    ...(continueDir === null ? {} : { action: { label: t('live.continue'), onClick: () => continueLecture(continueDir) } }),
  };
}
