import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import type { StoreApi } from 'zustand/vanilla';
import { clockMs, formatClock, type ControllerState } from '../../live/controller/api';
import { isSessionIdle } from '../../state/stores/session';
import { t } from '../../state/texts';
import { useMainStores } from '../appContext';
import { displayedState } from './floatingSnapshot';
import { liveDepsFor } from './liveWiring';

const CLOCK_REFRESH_MS = 500;
/** A reconnect that lasts longer than this gets its own duration in the status. */
const RECONNECT_SHOWN_AFTER_MS = 5000;

/** The title bar's recording status: a phase dot, the state and the recording clock. */
export function RecordingStatus() {
  const { session, actions } = liveDepsFor(useMainStores());
  const state = displayedState(useStore(session));
  if (isSessionIdle(state)) return null;
  return (
    <div className="recording-status" role="status" data-state={state}>
      <span className="phase-dot" aria-hidden />
      <span>{t(`live.state.${state}`)}</span>
      {actions !== null && <RecordingClock state={actions.state} now={actions.clockNow} />}
    </div>
  );
}

function RecordingClock({ state, now }: { state: StoreApi<ControllerState>; now: () => number }) {
  const clock = useStore(state, (current) => current.clock);
  const [at, setAt] = useState(now);
  useEffect(() => {
    const timer = setInterval(() => setAt(now()), CLOCK_REFRESH_MS);
    return () => clearInterval(timer);
  }, [now]);
  const reconnectingMs = clock.reconnectSince === null ? 0 : at - clock.reconnectSince;
  return (
    <>
      <span className="recording-clock">{formatClock(clockMs(clock, at))}</span>
      {reconnectingMs > RECONNECT_SHOWN_AFTER_MS && (
        <span className="recording-reconnect">{t('live.recording.reconnectingFor', { time: formatClock(reconnectingMs) })}</span>
      )}
    </>
  );
}
