import type { ProviderAdapter } from '../../asr/adapter';
import type { AsrErrorCode } from '../../asr/asrError';
import type { AsrClock } from '../../asr/environment';
import type { AudioGroup } from '../../bridge/audio';
import type { Log } from '../../bridge/events';
import type { Settings, SettingsPatch } from '../../state/settings';
import type { CaptionsStore } from '../../state/stores/captions';
import type { SessionLink } from '../../state/stores/session';
import type { TextKey, TextParams } from '../../state/texts';
import type { PreparedContinuation } from '../persist/continuation';
import type { Result } from '../persist/result';
import type { SessionConfig } from '../session/config';
import type { RecognitionScope } from './connectOptions';
import type { ServiceSession } from './serviceSession';
import type { LineTranslator } from './translations';

// What the live session controller is given, once per main window.

export interface ControllerSettings {
  get(): Settings;
  update(patch: SettingsPatch): void;
  subscribe(listener: (next: Settings, previous: Settings) => void): () => void;
}

/** The lecture writer's part in a run: the audio file, the continuation, the wait. */
export interface ControllerWriter {
  prepareAudio(): Promise<void>;
  idle(): Promise<void>;
  lastDir(): string | null;
  prepareContinue(dir: string): Promise<Result<PreparedContinuation>>;
  cancelContinue(): void;
}

export interface Notice {
  readonly kind: 'error' | 'info';
  readonly key: TextKey;
  readonly params?: TextParams;
  /** How long it stays; the default when absent. */
  readonly durationMs?: number;
  /** Offers to open the account page. */
  readonly action?: 'account';
}

/** Recording on the vendor's service: the gateway issues the keys and meters the use. */
export interface ServiceMode {
  /** A sign-in or sign-out is under way. */
  changingAccount(): boolean;
  /** Null when the account can record, else the recognition error to fail with. */
  readyCheck(signal: AbortSignal): Promise<AsrErrorCode | null>;
  /** A session for one start; `stop` stops the recording. */
  begin(stop: () => void): ServiceSession;
  /** The gateway's own text for the last gateway failure, shown instead of a recognition error. */
  errorNotice(): Notice | null;
}

export interface ControllerDeps {
  readonly audio: Pick<AudioGroup, 'start' | 'stop' | 'onFrame' | 'onSpeech' | 'onError' | 'onLevel'>;
  readonly secrets: { get(id: string): Promise<string | null> };
  readonly settings: ControllerSettings;
  readonly captions: CaptionsStore;
  readonly session: SessionLink;
  readonly writer: ControllerWriter;
  /** The realtime adapter for a provider id, speaker fallback included. */
  readonly provider: (id: string) => ProviderAdapter;
  readonly clock: AsrClock;
  readonly wallNow: () => number;
  readonly newId: () => string;
  readonly log: Log;
  readonly notify: (notice: Notice) => void;
  /** The text of a gap line of this length. */
  readonly gapText: (durationMs: number) => string;
  /** The course context of the moment (title, topic, terms); empty when none. */
  readonly scope?: () => RecognitionScope;
  /** Tells of context changes; urgent when the course or its members changed. */
  readonly onScopeChange?: (listener: (urgent: boolean) => void) => () => void;
  /** The language-model translator for retries; null while none is set up. */
  readonly translator?: () => LineTranslator | null;
  readonly sessionConfig?: Partial<SessionConfig>;
  /** The vault's lecture summaries, newest first; absent where lectures cannot be listed. */
  readonly listLectures?: (vault: string) => Promise<readonly unknown[]>;
  /** The course folder chosen on the live page; null when none. */
  readonly courseFolder?: () => string | null;
  /** Service mode's part; absent, or null while own keys are used. */
  readonly service?: () => ServiceMode | null;
  /** Tells of the system going online (true) and offline (false). */
  readonly onNetwork?: (listener: (online: boolean) => void) => () => void;
}
