import type { AsrConnection } from '../../asr/adapter';
import type { AsrClock, TimerHandle } from '../../asr/environment';
import type { RecognitionEvent } from '../../asr/events';
import { AudioBuffer, frameEndMs, type TimedFrame } from './audioBuffer';
import { SENT_LOG_TRIM_EVERY, UNCOMMITTED_LOG_MAX_MS } from './config';

// One provider connection as the machine sees it: where its audio starts on the
// session time line, what was sent on it and not yet confirmed, and what it said.

export interface ConnectTimings {
  readonly authMs: number;
  readonly openMs: number;
}

export class SessionConnection {
  /** Zero until adopted; results are accepted only from the adopted current one. */
  id = 0;
  /** Session time of the first frame sent on it; null until then. */
  offsetMs: number | null = null;
  /** Events that arrived before adoption, replayed at adoption. */
  early: RecognitionEvent[] | null = [];
  finishing = false;
  latestFinalEndMs: number | null = null;
  lastSentEndMs: number | null = null;
  /** Time spent waiting for the previous connection's close before adoption. */
  waitPrevMs = 0;
  lastReceived = -1;
  lastActivityAt: number;
  stallTimer: TimerHandle | null = null;
  removeListener: () => void = () => undefined;
  readonly sent: AudioBuffer;
  private appends = 0;

  constructor(
    readonly connection: AsrConnection,
    readonly openedAt: number,
    readonly maxSessionMs: number | null,
    readonly timings: ConnectTimings,
    bufferMs: number,
  ) {
    this.lastActivityAt = openedAt;
    this.sent = new AudioBuffer(connection.committedMs === undefined ? Math.min(bufferMs, UNCOMMITTED_LOG_MAX_MS) : bufferMs);
  }

  /** Sends one frame; throws what the connection throws. */
  send(frame: TimedFrame): void {
    this.connection.send(frame.samples);
    this.offsetMs ??= frame.startMs;
    this.lastSentEndMs = frameEndMs(frame);
    this.sent.append(frame);
    this.appends += 1;
    if (this.appends % SENT_LOG_TRIM_EVERY === 0) this.sent.dropEndingBy(this.committedPointMs());
  }

  cancelStallTimer(clock: AsrClock): void {
    if (this.stallTimer !== null) clock.clearTimeout(this.stallTimer);
    this.stallTimer = null;
  }

  /** Audio before this session time will not change any more. */
  committedPointMs(): number {
    const offset = this.offsetMs ?? 0;
    const committed = this.connection.committedMs?.();
    if (committed !== undefined) return offset + committed;
    return this.latestFinalEndMs ?? Number.NEGATIVE_INFINITY;
  }
}
