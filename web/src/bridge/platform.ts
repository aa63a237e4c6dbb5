import { createAudioGroup, type AudioGroup } from './audio';
import { createEarGroup, type EarGroup } from './ear';
import { createSubscribe, type Log, type LogLevel, type Subscribe } from './events';
import {
  createFloatingGroup,
  createHotkeysGroup,
  createLifecycleGroup,
  createTrayGroup,
  type FloatingGroup,
  type HotkeysGroup,
  type LifecycleGroup,
  type TrayGroup,
} from './desktop';
import {
  createDataGroup,
  createKnowledgeGroup,
  createLecturesGroup,
  type DataGroup,
  type KnowledgeGroup,
  type LecturesGroup,
} from './files';
import type { Host } from './host';
import type { LocalRecognizerRoute } from './localRecognizer';
import { createMediaGroup, type MediaGroup } from './media';
import { openHostSocket, type SocketAdaptor, type SocketOptions } from './hostSocket';

// The one object through which the web interface reaches the host. Every method
// calls one host command with exactly the argument names of the command table.

export type WindowKind = 'main' | 'floating';

export interface ModelListAnswer {
  readonly status: number;
  readonly body: string;
}

export interface NetworkGroup {
  /** A WebSocket that can send request headers, driven through the host. */
  websocket(url: string, options?: SocketOptions): SocketAdaptor;
  /** Fetches a model list through the host, out of reach of cross-origin rules. */
  getModels(url: string, headers: Readonly<Record<string, string>>): Promise<ModelListAnswer>;
  /** The host's own recogniser; absent where the page does not know the host's address. */
  readonly localRecognizer?: LocalRecognizerRoute;
  /** The system's online (true) and offline (false) notices; gives the teardown. */
  onlineChanges(listener: (online: boolean) => void): () => void;
}

export interface SettingsGroup {
  load(): Promise<string | null>;
  save(json: string): Promise<void>;
  backupCorrupt(stamp: string): Promise<string>;
}

export interface SecretsGroup {
  get(id: string): Promise<string | null>;
  set(id: string, value: string): Promise<void>;
  del(id: string): Promise<void>;
}

export interface AppStateGroup {
  load(name: string): Promise<string | null>;
  /** A null `json` removes the blob. */
  save(name: string, json: string | null): Promise<void>;
}

export interface VaultGroup {
  defaultPath(): Promise<string>;
  prepare(path: string): Promise<string>;
}

export interface CrashEntry {
  readonly name: string;
  readonly record: unknown;
}

export interface DiagnosticsGroup {
  crashTake(): Promise<CrashEntry[]>;
  crashAck(names: readonly string[]): Promise<void>;
  logTail(maxBytes: number): Promise<string>;
}

export interface Clock {
  /** Wall time in Unix milliseconds. */
  now(): number;
}

export interface Platform {
  readonly window: WindowKind;
  readonly audio: AudioGroup;
  readonly media: MediaGroup;
  readonly network: NetworkGroup;
  readonly settings: SettingsGroup;
  readonly secrets: SecretsGroup;
  readonly appState: AppStateGroup;
  readonly vault: VaultGroup;
  readonly lectures: LecturesGroup;
  saveSubtitles(name: string, content: string): Promise<string | null>;
  readonly data: DataGroup;
  readonly knowledge: KnowledgeGroup;
  readonly ear: EarGroup;
  readonly diagnostics: DiagnosticsGroup;
  /** Writes one line to the host's log; never fails. */
  readonly log: (level: LogLevel, message: string) => void;
  readonly clock: Clock;
  readonly hotkeys: HotkeysGroup;
  readonly floating: FloatingGroup;
  /** Main window only. */
  readonly tray?: TrayGroup;
  /** Main window only. */
  readonly lifecycle?: LifecycleGroup;
  /** Listens to a host event (see `createSubscribe`). */
  readonly subscribe: Subscribe;
}

export interface PlatformOptions {
  readonly window: WindowKind;
  readonly clock?: Clock;
}

/** The page's own `online` and `offline` events; none where there is no window (tests in Node). */
function onlineChanges(listener: (online: boolean) => void): () => void {
  if (typeof window === 'undefined') return () => undefined;
  const online = () => listener(true);
  const offline = () => listener(false);
  window.addEventListener('online', online);
  window.addEventListener('offline', offline);
  return () => {
    window.removeEventListener('online', online);
    window.removeEventListener('offline', offline);
  };
}

/** Sends the stops that end capture and recording left by an earlier load of the page. */
function stopLeftovers(host: Host): { capture: Promise<unknown>; recording: Promise<unknown> } {
  return {
    capture: host.invoke('audio_stop').catch(() => undefined),
    recording: host.invoke('lecture_audio_stop').catch(() => undefined),
  };
}

export function createPlatform(host: Host, options: PlatformOptions): Platform {
  const { invoke } = host;
  const log: Log = (level, message) => {
    invoke('log_write', { level, message }).catch(() => undefined);
  };
  const subscribe = createSubscribe(host.listen, log);
  const isMain = options.window === 'main';
  // Only the main window owns capture; the captions window must not stop it.
  const leftovers = isMain ? stopLeftovers(host) : null;
  const audio = createAudioGroup(host, {
    ...(leftovers ? { leftoversStopped: leftovers.capture, recordingLeftoversStopped: leftovers.recording } : {}),
  });

  const platform: Platform = {
    window: options.window,
    audio,
    media: createMediaGroup(host),
    network: {
      websocket: (url, socketOptions) => openHostSocket(host, url, socketOptions),
      getModels: (url, headers) => invoke<ModelListAnswer>('llm_models_get', { url, headers: Object.entries(headers) }),
      ...(host.localRecognizer === undefined ? {} : { localRecognizer: host.localRecognizer() }),
      onlineChanges,
    },
    settings: {
      load: () => invoke<string | null>('settings_load'),
      save: (json) => invoke<void>('settings_save', { json }),
      backupCorrupt: (stamp) => invoke<string>('settings_backup_corrupt', { stamp }),
    },
    secrets: {
      get: (id) => invoke<string | null>('secret_get', { id }),
      set: (id, value) => invoke<void>('secret_set', { id, value }),
      del: (id) => invoke<void>('secret_del', { id }),
    },
    appState: {
      load: (name) => invoke<string | null>('app_state_load', { name }),
      save: (name, json) => invoke<void>('app_state_save', { name, json }),
    },
    vault: {
      defaultPath: () => invoke<string>('vault_default_path'),
      prepare: (path) => invoke<string>('vault_prepare', { path }),
    },
    lectures: createLecturesGroup(host),
    saveSubtitles: (name, content) => invoke<string | null>('subtitle_save', { name, content }),
    data: createDataGroup(host),
    knowledge: createKnowledgeGroup(host),
    ear: createEarGroup(host),
    diagnostics: {
      crashTake: () => invoke<CrashEntry[]>('crash_take'),
      crashAck: (names) => invoke<void>('crash_ack', { names }),
      logTail: (maxBytes) => invoke<string>('log_tail', { maxBytes }),
    },
    log,
    clock: options.clock ?? { now: () => Date.now() },
    hotkeys: createHotkeysGroup(host, subscribe),
    floating: createFloatingGroup(host, subscribe),
    subscribe,
  };
  if (!isMain) return platform;
  return { ...platform, tray: createTrayGroup(host, subscribe), lifecycle: createLifecycleGroup(host, subscribe) };
}
