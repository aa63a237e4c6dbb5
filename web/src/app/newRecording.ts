import type { LiveController } from '../live/controller/api';
import type { ConfirmQuestion } from '../state/stores/confirm';
import { isSessionIdle, type SessionLink } from '../state/stores/session';

export const NEW_RECORDING_QUESTION: ConfirmQuestion<'confirm'> = {
  title: 'live.newRecordingTitle',
  body: 'live.newRecordingBody',
  cancel: 'exit.cancel',
  choices: [{ id: 'confirm', label: 'live.newRecordingConfirm', tone: 'danger' }],
};

export interface NewRecordingDeps {
  readonly session: SessionLink;
  readonly controller: Pick<LiveController, 'newRecording'>;
  readonly ask: (question: ConfirmQuestion<'confirm'>) => Promise<'confirm' | null>;
}

/** Clears the page for a new recording; a running session is only stopped once the user confirms. */
export async function startNewRecording({ session, controller, ask }: NewRecordingDeps): Promise<void> {
  if (!isSessionIdle(session.getState().state) && (await ask(NEW_RECORDING_QUESTION)) !== 'confirm') return;
  await controller.newRecording();
}
