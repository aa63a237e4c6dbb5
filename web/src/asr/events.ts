import type { AsrErrorCode } from './asrError';

// The one stream every provider connection produces. Times are milliseconds from
// the start of the connection's audio.

export interface RecognizedWord {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly confidence?: number;
}

export interface PartialEvent {
  readonly type: 'partial';
  /** Empty while the speaker is between phrases. */
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly language?: string;
  /** The text continues the previous final without a word break. */
  readonly joinPrevious?: boolean;
}

export interface FinalEvent {
  readonly type: 'final';
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly words?: readonly RecognizedWord[];
  readonly language?: string;
  readonly speaker?: string;
  readonly joinPrevious?: boolean;
}

export interface TranslationEvent {
  readonly type: 'translation';
  readonly text: string;
  /** Start of the source sentence this translation belongs to. */
  readonly refStartMs: number;
  /** False for a tentative translation that a later one replaces. */
  readonly final: boolean;
}

export interface EndpointEvent {
  readonly type: 'endpoint';
  /** The speaker finished an utterance here. */
  readonly tMs: number;
}

/** The service has answered a finalise request. */
export interface FinalizedEvent {
  readonly type: 'finalized';
}

export interface ErrorEvent {
  readonly type: 'error';
  readonly code: AsrErrorCode;
  readonly retryable: boolean;
  readonly message: string;
}

export interface ClosedEvent {
  readonly type: 'closed';
  /** "code=<close code>" */
  readonly reason: string;
}

export type RecognitionEvent =
  | PartialEvent
  | FinalEvent
  | TranslationEvent
  | EndpointEvent
  | FinalizedEvent
  | ErrorEvent
  | ClosedEvent;

export type RecognitionListener = (event: RecognitionEvent) => void;
