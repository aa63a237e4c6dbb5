import type { EndpointEvent, FinalEvent, PartialEvent, TranslationEvent } from '../../asr/events';
import type { SessionState } from '../../state/stores/session';

// What the session machine tells its subscribers, in order of occurrence. All
// times are on the session time line (ms since this start's capture began).

export type SessionResult = PartialEvent | FinalEvent | TranslationEvent | EndpointEvent;

export interface StateEvent {
  readonly type: 'state';
  readonly state: SessionState;
  readonly prev: SessionState;
  readonly reason?: string;
}

export interface AsrResultEvent {
  readonly type: 'asr';
  readonly event: SessionResult;
}

/** Audio between the two times will never reach the live connection. */
export interface GapEvent {
  readonly type: 'gap';
  readonly fromMs: number;
  readonly toMs: number;
  /** Present when the audio is handed over for recognition later (backfill). */
  readonly audio?: Int16Array;
}

export interface SessionErrorEvent {
  readonly type: 'error';
  readonly code: string;
  readonly retryable: boolean;
}

export type SessionEvent = StateEvent | AsrResultEvent | GapEvent | SessionErrorEvent;

export type SessionListener = (event: SessionEvent) => void;

/** Moves a connection's result onto the session time line. */
export function shiftResult(event: SessionResult, offsetMs: number): SessionResult {
  switch (event.type) {
    case 'partial':
      return { ...event, startMs: event.startMs + offsetMs, endMs: event.endMs + offsetMs };
    case 'final':
      return {
        ...event,
        startMs: event.startMs + offsetMs,
        endMs: event.endMs + offsetMs,
        ...(event.words === undefined ? {} : { words: event.words.map((word) => ({ ...word, startMs: word.startMs + offsetMs, endMs: word.endMs + offsetMs })) }),
      };
    case 'translation':
      return { ...event, refStartMs: event.refStartMs + offsetMs };
    case 'endpoint':
      return { ...event, tMs: event.tMs + offsetMs };
  }
}
