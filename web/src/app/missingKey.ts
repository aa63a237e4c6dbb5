import { OFFLINE_PROVIDER } from '../asr/offline';
import type { SettingsStore } from '../state/settings';
import type { ToastInput } from '../state/stores/toasts';
import { t } from '../state/texts';

/**
 * The missing-key message offers the built-in recogniser, which needs no key:
 * one click selects it and starts recording.
 */
export function missingKeyToast(settings: Pick<SettingsStore, 'update'>, start: () => void): ToastInput {
  return {
    message: t('live.error.missingKey'),
    kind: 'error',
    action: {
      label: t('live.useOffline'),
      onClick: () => {
        settings.update({ asr: { provider: OFFLINE_PROVIDER } });
        start();
      },
    },
  };
}
