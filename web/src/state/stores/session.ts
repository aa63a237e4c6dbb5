import { createStore, type StoreApi } from 'zustand/vanilla';

// The live session as the rest of the interface sees it: its state, what it is busy
// with, and its toggle and mark actions for the tray and the hotkeys. The live
// session controller fills this in; until it does, the session stays idle and the
// actions are absent.

export type SessionState = 'idle' | 'connecting' | 'live' | 'paused' | 'reconnecting' | 'error';

export interface SessionLinkState {
  readonly state: SessionState;
  /** A stop is under way (the connection finishing, the files being written). */
  readonly stopping: boolean;
  /** A start is being prepared (continuing a lecture, say); no other start meanwhile. */
  readonly preparingContinuation: boolean;
  /** The application is quitting (or restarting to update); no new starts. */
  readonly exiting: boolean;
  /** The current reconnection was chosen by the session (new context or settings, rotation), not forced by a loss. */
  readonly reconnectPlanned: boolean;
  /** The audio source is being switched while recording. */
  readonly switchingSource: boolean;
  /** Starts, pauses or resumes, depending on the state. */
  readonly toggle: (() => Promise<void> | void) | null;
  /** Marks the current moment of the recording. */
  readonly mark: (() => void) | null;
}

export type SessionLink = StoreApi<SessionLinkState>;

export function createSessionLink(): SessionLink {
  return createStore<SessionLinkState>(() => ({
    state: 'idle',
    stopping: false,
    preparingContinuation: false,
    exiting: false,
    reconnectPlanned: false,
    switchingSource: false,
    toggle: null,
    mark: null,
  }));
}

/** Idle for the tray and the main window: nothing is being recorded. */
export function isSessionIdle(state: SessionState): boolean {
  return state === 'idle' || state === 'error';
}
