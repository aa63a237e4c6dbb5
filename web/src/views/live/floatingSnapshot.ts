import type { Settings } from '../../state/settings';
import type { CaptionsState } from '../../state/stores/captions';
import type { SessionLinkState, SessionState } from '../../state/stores/session';
import { FLOATING_LINE_COUNT, type FloatingSnapshot } from '../floating/snapshot';

/** The state the session shows: idle while stopping, live through a planned reconnect. */
export function displayedState(session: Pick<SessionLinkState, 'state' | 'stopping' | 'reconnectPlanned'>): SessionState {
  if (session.stopping) return 'idle';
  if (session.state === 'reconnecting' && session.reconnectPlanned) return 'live';
  return session.state;
}

export function floatingSnapshot(
  captions: Pick<CaptionsState, 'lines' | 'live' | 'liveTranslation' | 'target'>,
  session: Pick<SessionLinkState, 'state' | 'stopping' | 'reconnectPlanned'>,
  settings: Pick<Settings, 'theme' | 'language' | 'floating'>,
  stage: FloatingSnapshot['stage'],
): FloatingSnapshot {
  return {
    state: displayedState(session),
    theme: settings.theme,
    language: settings.language,
    lines: captions.lines.slice(-FLOATING_LINE_COUNT).map((line) => ({
      id: line.id,
      source: line.source,
      ...(line.sourceLang === undefined ? {} : { sourceLang: line.sourceLang }),
      translation: line.sourceLang === undefined ? line.translation : null,
      gap: line.gap !== undefined,
    })),
    live: { text: captions.live.text, translation: captions.liveTranslation.text },
    target: captions.target,
    stage,
    pinned: settings.floating.pinned,
    stageOn: settings.floating.stage,
  };
}
