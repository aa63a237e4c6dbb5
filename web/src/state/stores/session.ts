import { createStore, type StoreApi } from 'zustand/vanilla';

// What the tray and the hotkeys need of the live session: its state and its
// toggle and mark actions. The live session controller fills this in; until it
// does, the session stays idle and the actions are absent.

export type SessionState = 'idle' | 'connecting' | 'live' | 'paused' | 'reconnecting' | 'error';

export interface SessionLinkState {
  readonly state: SessionState;
  /** Starts, pauses or resumes, depending on the state. */
  readonly toggle: (() => Promise<void> | void) | null;
  /** Marks the current moment of the recording. */
  readonly mark: (() => void) | null;
}

export type SessionLink = StoreApi<SessionLinkState>;

export function createSessionLink(): SessionLink {
  return createStore<SessionLinkState>(() => ({ state: 'idle', toggle: null, mark: null }));
}

/** Idle for the tray and the main window: nothing is being recorded. */
export function isSessionIdle(state: SessionState): boolean {
  return state === 'idle' || state === 'error';
}
