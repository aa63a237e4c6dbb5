import type { ConfirmQuestion } from '../state/stores/confirm';
import type { ExitChoice } from './exitCoordinator';

/** The question about a running recording when the main window closes or the app quits. */
export function exitQuestion(offerBackground: boolean): ConfirmQuestion<ExitChoice> {
  return {
    title: 'exit.title',
    cancel: 'exit.cancel',
    choices: [
      ...(offerBackground ? [{ id: 'background', label: 'exit.background', tone: 'primary' } as const] : []),
      { id: 'stop', label: 'exit.stop', tone: 'danger' },
    ],
  };
}
