import type { StoreApi } from 'zustand/vanilla';
import type { AudioSource } from '../../state/settings';
import type { SessionState } from '../../state/stores/session';

// The live session controller as the views, the tray and the hotkeys see it: what to
// read (the session link's state plus the clock, the lecture shown and the usage) and
// what to ask for.

export type StartResult = 'started' | 'failed' | 'busy' | 'missing-key';

/** The state shown: "stopping" while a stop finishes, otherwise the session's. */
export type ShownState = SessionState | 'stopping';

export interface RecordingClock {
  /** Recording time gathered before the current running stretch. */
  readonly baseMs: number;
  /** Start of the current running stretch, or null while not running. */
  readonly since: number | null;
  /** Start of the current unplanned reconnect, or null. */
  readonly reconnectSince: number | null;
}

export interface UsageMeter {
  /** Audio sent to the provider in this run, in milliseconds. */
  readonly audioMs: number;
  /** Output tokens the provider reported in this run. */
  readonly outputTokens: number;
}

export interface ControllerState {
  readonly shown: ShownState;
  readonly clock: RecordingClock;
  /** The lecture folder being written (or continued), null when none. */
  readonly lectureDir: string | null;
  readonly usage: UsageMeter;
  /** The one program captured instead of the chosen source, null when none. */
  readonly program: CaptureProgram | null;
}

/** A program whose sound alone is captured. It is not kept in settings: its process ends with it. */
export interface CaptureProgram {
  readonly pid: number;
  readonly name: string;
}

export interface StartOptions {
  /** Started by an entry point that already holds the preparing flag. */
  readonly continuation?: boolean;
}

export interface ContinueOptions {
  /** A source switch: append only the gap line, keep the captions, no failure notice. */
  readonly quiet?: boolean;
}

export interface LiveController {
  readonly state: StoreApi<ControllerState>;
  /** Now on the clock the recording clock's times are taken from (not wall time). */
  clockNow(): number;
  /** Idle or error → start entry; paused → resume; live or reconnecting → pause. */
  toggle(): Promise<void>;
  /** The start entry: continues the lecture shown, merges into a recent one, or starts anew. */
  startEntry(): Promise<StartResult>;
  start(options?: StartOptions): Promise<StartResult>;
  /** Settles once the machine is idle and the lecture is written. */
  stop(): Promise<void>;
  pause(): void;
  resume(): void;
  mark(): void;
  continueLecture(dir: string | null, options?: ContinueOptions): Promise<StartResult>;
  /** Stops (when running) and clears the page for a new recording. */
  newRecording(): Promise<void>;
  /** Switches to a source and device, or with `program` to that program's sound alone. */
  switchSource(source: AudioSource, deviceId: string | null, program?: CaptureProgram | null): Promise<void>;
  retryTranslation(lineId: string): void;
  translationsPending(): boolean;
  translationsIdle(): Promise<void>;
  /** Subscribes to capture levels (0–1); gives the teardown. */
  onLevel(listener: (level: number) => void): () => void;
  /** Stops, waits for the writer and translations; used before quitting. */
  wrapUp(): Promise<void>;
  dispose(): void;
}

/** Shown as h:mm:ss, or m:ss under an hour. */
export function formatClock(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = String(total % 60).padStart(2, '0');
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, '0')}:${seconds}` : `${minutes}:${seconds}`;
}

export function clockMs(clock: RecordingClock, now: number): number {
  return clock.baseMs + (clock.since === null ? 0 : now - clock.since);
}
