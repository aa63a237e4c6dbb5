import { vi } from 'vitest';
import type { Capabilities, ConnectOptions, ProviderAdapter } from '../../../asr/adapter';
import type { RecognitionEvent } from '../../../asr/events';
import type { AsrClock } from '../../../asr/environment';
import { applyOutcome, createOfficialStore, TOKEN_SECRET_ID, type GatewayClient } from '../../../gateway';
import { createAccountGenerations } from '../../../gateway/generation';
import { ManualClock } from '../../../asr/testing/manualClock';
import { createAudioGroup } from '../../../bridge/audio';
import { createLecturesGroup } from '../../../bridge/files';
import { settle } from '../../../bridge/testing/fakeHost';
import { DEFAULT_SETTINGS, normalizeSettings, type Settings, type SettingsPatch } from '../../../state/settings';
import { createCaptionsStore } from '../../../state/stores/captions';
import { createLectureEndStore } from '../../../state/stores/lectureEnd';
import { createSessionLink } from '../../../state/stores/session';
import { memoryVault } from '../../persist/testing/memoryVault';
import { START, TEST_TEXTS } from '../../persist/testing/writerHarness';
import { createLectureWriter } from '../../persist/writer';
import { FakeAudio, FakeProvider } from '../../session/testing/fakes';
import type { LiveController } from '../api';
import { EMPTY_SCOPE, type RecognitionScope } from '../connectOptions';
import { createLiveController } from '../controller';
import type { Notice } from '../controllerDeps';
import { createServiceMode } from '../serviceMode';
import type { LineTranslator } from '../translations';
import { memoryAppState } from './memoryAppState';

// A controller over the real session machine, pipeline, captions store and lecture
// writer; the capture and the provider are scripted, the vault is in memory, and
// the clock is vitest's fake one.

export const FULL_CAPABILITIES: Capabilities = {
  streaming: true,
  builtInTranslation: true,
  keyterms: true,
  ephemeralToken: true,
  partials: true,
  endpointing: true,
  speakerDiarization: true,
  languages: ['en', 'zh'],
};

export interface ControllerHarnessOptions {
  readonly settings?: SettingsPatch;
  readonly secrets?: Record<string, string>;
  readonly capabilities?: Capabilities;
  readonly translator?: LineTranslator | null;
  /** What listing the vault's lectures gives; absent: the store cannot list. */
  readonly lectures?: () => readonly unknown[];
  readonly courseFolder?: string | null;
  /** The key store answers after this long (fake time). */
  readonly secretDelayMs?: number;
  /** Records in service mode, on this stand-in for the gateway's recognition operations. */
  readonly gateway?: Pick<GatewayClient, 'asrKey' | 'asrUsage'>;
}

const fakeTimerClock: AsrClock = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as number),
};

export function controllerHarness(options: ControllerHarnessOptions = {}) {
  vi.useFakeTimers({ now: START });
  const vault = memoryVault();
  const session = createSessionLink();
  const captions = createCaptionsStore(() => Date.now());
  const audio = new FakeAudio();
  const provider = new FakeProvider(new ManualClock());
  const capabilities = options.capabilities ?? FULL_CAPABILITIES;
  const connectOptions: ConnectOptions[] = [];
  const adapter: ProviderAdapter = {
    id: 'soniox',
    capabilities: () => capabilities,
    connect: (auth, options, signal) => {
      connectOptions.push(options);
      return provider.connect(auth, options, signal);
    },
  };
  let settings: Settings = normalizeSettings({ ...DEFAULT_SETTINGS, vaultPath: vault.vault, ...options.settings });
  const settingsListeners = new Set<(next: Settings, previous: Settings) => void>();
  const notices: Notice[] = [];
  const logs: string[] = [];
  const bridgeAudio = createAudioGroup(vault.host);
  const writer = createLectureWriter({
    lectures: createLecturesGroup(vault.host),
    recording: bridgeAudio.recording,
    onAudioError: (listener) => bridgeAudio.onError(listener),
    log: (level, message) => logs.push(`${level} ${message}`),
    clock: { now: () => Date.now() },
    timers: { setTimeout: (run, ms) => setTimeout(run, ms), clearTimeout: (handle) => clearTimeout(handle as number) },
    vault: () => vault.vault,
    report: (code) => logs.push(`report ${code}`),
    settings: { saveAudio: () => false, saveFormat: () => null, target: () => settings.translate.target },
    newId: () => `w-${Math.random()}`,
    texts: TEST_TEXTS,
    stores: { session, captions, lectureEnd: createLectureEndStore() },
  });
  const stopWriter = writer.start();
  let scope: RecognitionScope = EMPTY_SCOPE;
  const scopeListeners = new Set<(urgent: boolean) => void>();
  const networkListeners = new Set<(online: boolean) => void>();
  const settingsAccess = {
    get: () => settings,
    update: (patch: SettingsPatch) => {
      const previous = settings;
      settings = normalizeSettings({ ...settings, ...patch, audio: { ...settings.audio, ...patch.audio }, live: { ...settings.live, ...patch.live } });
      for (const listener of settingsListeners) listener(settings, previous);
    },
    subscribe: (listener: (next: Settings, previous: Settings) => void) => {
      settingsListeners.add(listener);
      return () => void settingsListeners.delete(listener);
    },
  };
  let ids = 0;
  const secrets = options.secrets ?? { [`vorn:asr:${settings.asr.provider}`]: 'key', [TOKEN_SECRET_ID]: 'tok-ada' };
  const getSecret = (id: string): Promise<string | null> => {
    const { secretDelayMs } = options;
    if (secretDelayMs === undefined) return Promise.resolve(secrets[id] ?? null);
    return new Promise((resolve) => setTimeout(() => resolve(secrets[id] ?? null), secretDelayMs));
  };
  const official = createOfficialStore();
  const appState = memoryAppState();
  const generations = createAccountGenerations(() => ({ username: 'ada', origin: 'https://gateway.example.test' }));
  const { gateway } = options;
  const service =
    gateway === undefined
      ? null
      : createServiceMode({
          official: { store: official, generations, client: () => gateway, report: (_generation, outcome) => applyOutcome(official, outcome) },
          secrets: { get: getSecret },
          appState,
          clock: fakeTimerClock,
          wallNow: () => Date.now(),
          newId: () => `svc-${(ids += 1)}`,
          log: (level, line) => logs.push(`${level} ${line}`),
          notify: (notice) => notices.push(notice),
        });
  const controller: LiveController = createLiveController({
    audio: { ...audio, start: (request) => audio.start(request), stop: () => audio.stop(), onFrame: (l) => audio.onFrame(l), onSpeech: (l) => audio.onSpeech(l), onError: (l) => audio.onError(l), onLevel: () => () => undefined },
    secrets: { get: getSecret },
    settings: settingsAccess,
    captions,
    session,
    writer,
    provider: () => adapter,
    clock: fakeTimerClock,
    wallNow: () => Date.now(),
    newId: () => `s${(ids += 1)}`,
    log: (level, line) => logs.push(`${level} ${line}`),
    notify: (notice) => notices.push(notice),
    gapText: (ms) => `gap ${ms}`,
    translator: () => options.translator ?? null,
    sessionConfig: { autoPauseSilenceMs: null },
    ...(options.lectures === undefined ? {} : { listLectures: () => Promise.resolve(options.lectures!()) }),
    courseFolder: () => options.courseFolder ?? null,
    scope: () => scope,
    service: () => service,
    onNetwork: (listener) => {
      networkListeners.add(listener);
      return () => void networkListeners.delete(listener);
    },
    onScopeChange: (listener) => {
      scopeListeners.add(listener);
      return () => void scopeListeners.delete(listener);
    },
  });

  let frameIndex = 0;
  const drain = async () => {
    await settle();
    await writer.idle();
    await settle();
  };
  return {
    controller,
    vault,
    writer,
    session,
    captions,
    audio,
    provider,
    notices,
    logs,
    official,
    appState,
    settings: settingsAccess,
    /** The options of every connection attempt, in order. */
    connectOptions,
    drain,
    /** Feeds `ms` of loud 20 ms frames with the fake time running along. */
    async speak(ms: number) {
      for (let elapsed = 0; elapsed < ms; elapsed += 20) {
        const samples = new Int16Array(320).fill(3000);
        audio.frame(samples, frameIndex * 20);
        frameIndex += 1;
        await vi.advanceTimersByTimeAsync(20);
      }
    },
    async wait(ms: number) {
      await vi.advanceTimersByTimeAsync(ms);
      await drain();
    },
    changeScope(next: RecognitionScope, urgent: boolean) {
      scope = next;
      for (const listener of scopeListeners) listener(urgent);
    },
    /** The system's online or offline notice. */
    network(online: boolean) {
      for (const listener of networkListeners) listener(online);
    },
    emit(event: RecognitionEvent) {
      provider.last.emit(event);
    },
    /** The sources of the saved sentence rows of the one lecture in the vault. */
    savedSources(): string[] {
      return vault
        .dirs()
        .flatMap((dir) => (vault.file(dir, 'sentences.jsonl') ?? '').split('\n'))
        .filter((row) => row !== '')
        .map((row) => JSON.parse(row) as { source?: string; t?: string })
        .filter((row) => row.t !== 'gap')
        .map((row) => row.source ?? '');
    },
    stop() {
      controller.dispose();
      stopWriter();
      vi.useRealTimers();
    },
  };
}

export type ControllerHarness = ReturnType<typeof controllerHarness>;
