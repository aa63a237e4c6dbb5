import type { SessionLinkState } from '../../state/stores/session';
import type { RecordingClock } from './api';

// The recording time: runs while live or reconnecting and no stop is under way.
// A new start sets it back to zero, except when the source switch restarts.

export const STOPPED_CLOCK: RecordingClock = { baseMs: 0, since: null, reconnectSince: null };

const running = (link: SessionLinkState) => (link.state === 'live' || link.state === 'reconnecting') && !link.stopping;
const idle = (link: SessionLinkState) => link.state === 'idle' || link.state === 'error';

export function nextClock(clock: RecordingClock, next: SessionLinkState, previous: SessionLinkState, now: number): RecordingClock {
  let { baseMs, since } = clock;
  if (idle(previous) && !idle(next) && !next.switchingSource) {
    baseMs = 0;
    since = null;
  }
  if (running(next) && since === null) since = now;
  if (!running(next) && since !== null) {
    baseMs += now - since;
    since = null;
  }
  const unplanned = next.state === 'reconnecting' && !next.reconnectPlanned;
  const reconnectSince = unplanned ? (clock.reconnectSince ?? now) : null;
  if (baseMs === clock.baseMs && since === clock.since && reconnectSince === clock.reconnectSince) return clock;
  return { baseMs, since, reconnectSince };
}
