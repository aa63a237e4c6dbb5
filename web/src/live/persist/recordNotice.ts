import { hasCode } from '../../bridge/errors';
import type { TextKey } from '../../state/texts';
import { AUDIO_FAILED, BUSY } from './writeFailure';

/** The notice for a code the lecture writer reports. */
export function recordNoticeKey(code: string): TextKey {
  if (hasCode(code, BUSY)) return 'record.busy';
  if (hasCode(code, AUDIO_FAILED)) return 'record.audioFailed';
  return 'record.failed';
}

/** How long the recovery notice stays. */
export const RECOVERED_NOTICE_MS = 15_000;
