import { useStore } from 'zustand';
import { isSessionIdle } from '../../state/stores/session';
import { t } from '../../state/texts';
import { useMainStores } from '../appContext';
import { displayedState } from './floatingSnapshot';

/** The title bar's recording status: a phase dot and the state, while a session runs. */
export function RecordingStatus() {
  const link = useStore(useMainStores().session);
  const state = displayedState(link);
  if (isSessionIdle(state)) return null;
  return (
    <div className="recording-status" role="status" data-state={state}>
      <span className="phase-dot" aria-hidden />
      {t(`live.state.${state}`)}
    </div>
  );
}
