import type { Language } from '../texts';
import type { AsrEndpoints } from './asrEndpoints';
import { LLM_PROVIDER_BASE_URLS } from './catalog';

export const THEMES = ['graphite-dark', 'graphite-light'] as const;
export type Theme = (typeof THEMES)[number];
export type CaptionSize = 's' | 'm' | 'l';
export const REDUCE_MOTION_CHOICES = ['system', 'on', 'off'] as const;
export type ReduceMotion = (typeof REDUCE_MOTION_CHOICES)[number];
export type AudioSource = 'mic' | 'system';
export type SaveFormat = 'opus' | 'wav';
export type SpokenLanguage = 'en' | 'ja' | 'ko' | 'zh' | 'auto';
export type TranslationSource = 'asr' | 'llm';
export type TranslationTarget = 'zh' | 'en' | 'ja' | 'ko';
export type UsageMode = 'byok' | 'vorn';
export type QaScope = 'lecture' | 'course' | 'all';
export type ThinkingEffort = 'off' | 'low' | 'medium' | 'high' | 'xhigh' | 'max';
export type EarEngine = 'windows' | 'soniox';
export type CustomAsrProtocol = 'openai-realtime' | 'openai-file';

/** Provider id → model name. */
export type ModelMap = Readonly<Record<string, string>>;

export interface CustomAsrProvider {
  readonly id: string;
  readonly name: string;
  readonly protocol: CustomAsrProtocol;
  readonly baseUrl: string;
  readonly model: string;
}

export interface CustomLlmProvider {
  readonly id: string;
  readonly name: string;
  readonly baseUrl: string;
}

export interface Settings {
  readonly schema: 1;
  readonly language: Language;
  readonly closeBehavior: 'exit' | 'tray';
  readonly autostart: boolean;
  readonly autoUpdateCheck: boolean;
  readonly theme: Theme;
  readonly captionSize: CaptionSize;
  readonly showTimestamps: boolean;
  readonly reduceMotion: ReduceMotion;
  readonly audio: {
    readonly source: AudioSource;
    readonly deviceId: string | null;
    readonly rawMode: boolean;
    readonly saveAudio: boolean;
    readonly saveFormat: SaveFormat;
    /** null keeps recordings forever. */
    readonly saveAudioDays: number | null;
  };
  readonly asr: {
    readonly provider: string;
    readonly keyterms: boolean;
    readonly models: ModelMap;
    readonly spoken: SpokenLanguage;
  };
  readonly asrProviders: readonly CustomAsrProvider[];
  /** Origins used in place of built-in recognition providers' documented hosts. */
  readonly asrEndpoints: AsrEndpoints;
  readonly translate: {
    readonly provider: string;
    readonly baseUrl: string;
    readonly model: string;
    readonly models: ModelMap;
    readonly topic: string;
    readonly source: TranslationSource;
    readonly live: boolean;
    readonly target: TranslationTarget;
  };
  readonly summary: {
    readonly provider: string;
    readonly model: string;
    readonly models: ModelMap;
  };
  readonly llmProviders: readonly CustomLlmProvider[];
  readonly official: {
    readonly mode: UsageMode;
    readonly username: string | null;
    readonly model: string;
    readonly devGatewayUrl: string | null;
    readonly telemetry: boolean;
  };
  readonly rightPanelOpen: boolean;
  readonly rightPanelWidth: number;
  readonly floating: {
    readonly pinned: boolean;
    readonly stage: boolean;
  };
  readonly live: {
    readonly autoPauseMinutes: number;
    readonly autoResume: boolean;
    readonly speakers: boolean;
    readonly paragraphGapSec: number;
    readonly stageIntervalSec: number;
    readonly quickAnswers: boolean;
    readonly mergeGapMinutes: number;
    readonly autoNotes: boolean;
    readonly qaScope: QaScope;
    readonly qaThinking: ThinkingEffort;
    readonly notesThinking: ThinkingEffort;
  };
  /** Accelerators; null means no hotkey. */
  readonly hotkeys: {
    readonly toggle: string | null;
    readonly mark: string | null;
    readonly floating: string | null;
  };
  readonly ear: {
    readonly engine: EarEngine;
    readonly rate: number;
    readonly follow: boolean;
    readonly ahead: number;
    readonly gapSec: number;
    readonly volume: number;
    readonly outputDeviceId: string | null;
    readonly micDeviceId: string | null;
    readonly windowsVoice: string | null;
    readonly sonioxVoice: string;
  };
  readonly vaultPath: string | null;
}

/** A change to settings: sections merge key by key, everything else (lists too) replaces. */
export type SettingsPatch = Patch<Settings>;
type Patch<T> = T extends readonly unknown[] ? T : T extends object ? { readonly [K in keyof T]?: Patch<T[K]> } : T;

export const DEFAULT_SETTINGS: Settings = deepFreeze({
  schema: 1,
  language: 'zh-CN',
  closeBehavior: 'exit',
  autostart: false,
  autoUpdateCheck: true,
  theme: 'graphite-dark',
  captionSize: 'm',
  showTimestamps: true,
  reduceMotion: 'system',
  audio: {
    source: 'mic',
    deviceId: null,
    rawMode: true,
    saveAudio: true,
    saveFormat: 'opus',
    saveAudioDays: null,
  },
  asr: {
    provider: 'deepgram',
    keyterms: true,
    models: {},
    spoken: 'en',
  },
  asrProviders: [],
  asrEndpoints: {},
  translate: {
    provider: 'deepseek',
    baseUrl: LLM_PROVIDER_BASE_URLS.deepseek,
    model: '',
    models: {},
    topic: '',
    source: 'asr',
    live: false,
    target: 'zh',
  },
  summary: {
    provider: 'deepseek',
    model: '',
    models: {},
  },
  llmProviders: [],
  official: {
    mode: 'byok',
    username: null,
    model: '',
    devGatewayUrl: null,
    telemetry: true,
  },
  rightPanelOpen: true,
  rightPanelWidth: 360,
  floating: {
    pinned: true,
    stage: false,
  },
  live: {
    autoPauseMinutes: 3,
    autoResume: true,
    speakers: true,
    paragraphGapSec: 2.5,
    stageIntervalSec: 60,
    quickAnswers: true,
    mergeGapMinutes: 30,
    autoNotes: true,
    qaScope: 'course',
    qaThinking: 'medium',
    notesThinking: 'medium',
  },
  hotkeys: {
    toggle: 'Ctrl+Alt+K',
    mark: 'Ctrl+Alt+M',
    floating: 'Ctrl+Alt+H',
  },
  ear: {
    engine: 'windows',
    rate: 1.3,
    follow: true,
    ahead: 0.25,
    gapSec: 0.8,
    volume: 0.7,
    outputDeviceId: null,
    micDeviceId: null,
    windowsVoice: null,
    sonioxVoice: 'Adrian',
  },
  vaultPath: null,
});

/**
 * What a new installation starts with. It has no recognition key yet, so it
 * records with the recogniser built into the host until the user picks a
 * service; settings stored before keep their provider.
 */
export const FIRST_RUN_SETTINGS: Settings = deepFreeze({ ...DEFAULT_SETTINGS, asr: { ...DEFAULT_SETTINGS.asr, provider: 'local' } });

/**
 * Fields whose value is an open map (provider id → model), not a section: they are
 * replaced as a whole when extra keys are worked out, so an entry removed on purpose
 * cannot come back from the file.
 */
export const MAP_FIELDS: ReadonlySet<string> = new Set(['asr.models', 'asrEndpoints', 'translate.models', 'summary.models']);

function deepFreeze<T>(value: T): T {
  if (typeof value === 'object' && value !== null) {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value;
}
