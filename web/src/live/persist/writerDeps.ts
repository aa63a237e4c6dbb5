import type { StoreApi } from 'zustand/vanilla';
import type { RecordingGroup } from '../../bridge/audio';
import type { LogLevel } from '../../bridge/events';
import type { Clock } from '../../bridge/platform';
import type { SessionLink } from '../../state/stores/session';
import type { CaptionLine } from '../captionLine';
import type { CourseContext } from './courseContext';
import type { LectureFiles } from './fileWrites';
import type { KeyPoint } from './keyPoints';
import type { GapText } from './readSentences';
import type { TranscriptTexts } from './transcript';

// What the lecture writer is given. Stores are taken by the few fields it reads, so
// the captions, title, context and analysis stores fit as they are.

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface WriterSettings {
  saveAudio(): boolean;
  saveFormat(): string | null;
  /** `translate.target`. */
  target(): string;
}

export interface WriterTexts extends TranscriptTexts {
  readonly gapText: GapText;
}

export type CaptionsLink = StoreApi<{ readonly lines: readonly CaptionLine[] }>;
export type TitleLink = StoreApi<{ readonly title: string | null; readonly edited: boolean }>;
export type LectureEndLink = StoreApi<{ readonly endedAt: number | null }>;
export type AnalysisLink = StoreApi<{ readonly events: readonly KeyPoint[] }>;
/** The context store's fields the writer reads, and the lecture scope it sets. */
export type ContextLink = StoreApi<{
  readonly folder: string | null;
  readonly own: CourseContext;
  readonly lectureScope: string | null;
}>;

export interface WriterStores {
  readonly session: SessionLink;
  readonly captions: CaptionsLink;
  readonly lectureEnd: LectureEndLink;
  readonly title?: TitleLink;
  readonly context?: ContextLink;
  readonly analysis?: AnalysisLink;
}

export interface WriterDeps {
  readonly lectures: LectureFiles;
  readonly recording: RecordingGroup;
  /** Listens to capture and recording errors ("lecture.audio_failed"). */
  readonly onAudioError: (listener: (code: string) => void) => () => void;
  readonly log: (level: LogLevel, message: string) => void;
  readonly clock: Clock;
  readonly timers: Timers;
  readonly vault: () => string | null;
  /** Shows the notice for an error code, once per call. */
  readonly report: (code: string) => void;
  readonly settings: WriterSettings;
  readonly newId: () => string;
  readonly texts: WriterTexts;
  readonly stores: WriterStores;
  /** Told when a lecture moved into its folder, so the library lists it anew. */
  readonly onMoved?: (dir: string) => void;
}
