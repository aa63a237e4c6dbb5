import { BUILTIN_MODEL_DEFAULTS } from '../asr/catalogue/modelDefaults';
import { systemClock } from '../asr/environment';
import { adapterFor, configuredModel } from '../asr/registry';
import { SpeakerNotices, withSpeakerFallback } from '../asr/speakerFallback';
import type { Platform } from '../bridge/platform';
import type { OfficialGateway } from '../gateway';
import type { LiveController } from '../live/controller/api';
import { createLiveController } from '../live/controller/controller';
import type { Notice } from '../live/controller/controllerDeps';
import { createServiceMode } from '../live/controller/serviceMode';
import { recordNoticeKey } from '../live/persist/recordNotice';
import { createRecovery } from '../live/persist/recovery';
import { createLectureWriter } from '../live/persist/writer';
import type { WriterTexts } from '../live/persist/writerDeps';
import type { Settings, SettingsStore } from '../state/settings';
import { createCaptionsStore, type CaptionsStore } from '../state/stores/captions';
import { createLectureEndStore } from '../state/stores/lectureEnd';
import type { SessionLink } from '../state/stores/session';
import type { ToastInput } from '../state/stores/toasts';
import { formatDuration, t } from '../state/texts';
import { pageAsrEnvironment } from './asrEnvironment';
import { missingKeyToast } from './missingKey';
import { recoveredToast } from './recoveredToast';

// The main window's one live session controller with its lecture writer, linked to
// the session link (which the tray and the hotkeys use).

export interface LiveWiring {
  readonly controller: LiveController;
  readonly captions: CaptionsStore;
  stop(): void;
}

export interface LiveWiringInput {
  readonly platform: Platform;
  readonly settings: SettingsStore;
  readonly session: SessionLink;
  readonly notify: (toast: ToastInput) => void;
  readonly newId: () => string;
  /** Brings the live view to the front (a recovered lecture is continued there). */
  readonly showLive: () => void;
  /** The window's gateway wiring; without it recordings always use the user's own keys. */
  readonly official?: OfficialGateway;
  /** Opens the account page, offered by service-mode notices about the sign-in. */
  readonly openAccount?: () => void;
}

export function startLiveController({ platform, settings, session, notify, newId, showLive, official, openAccount }: LiveWiringInput): LiveWiring {
  const current = () => settings.store.getState().settings;
  const captions = createCaptionsStore();
  const wallClock = { now: () => Date.now() };
  const timers = { setTimeout: (run: () => void, ms: number) => setTimeout(run, ms), clearTimeout: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>) };
  const texts: WriterTexts = {
    gapText: (backfill, durationMs) => gapText(backfill, durationMs),
    speakerLabel: (speaker) => t('live.speaker', { n: speaker }),
    keyPointsTitle: t('analysis.title'),
  };
  const writer = createLectureWriter({
    lectures: platform.lectures,
    recording: platform.audio.recording,
    onAudioError: (listener) => platform.audio.onError(listener),
    log: platform.log,
    clock: wallClock,
    timers,
    vault: () => current().vaultPath,
    report: (code) => notify({ message: t(recordNoticeKey(code)), kind: 'error' }),
    settings: { saveAudio: () => current().audio.saveAudio, saveFormat: () => current().audio.saveFormat, target: () => current().translate.target },
    newId,
    texts,
    stores: { session, captions, lectureEnd: createLectureEndStore() },
  });
  const stopWriter = writer.start();
  const speakerNotices = new SpeakerNotices();
  const environment = pageAsrEnvironment(platform, () => current().asrEndpoints, platform.network.localRecognizer);
  const show = (notice: Notice) => {
    if (notice.key === 'live.error.missingKey') notify(missingKeyToast(settings, () => void controller.toggle()));
    else notify(toastOf(notice, openAccount));
  };
  const serviceMode =
    official === undefined
      ? null
      : createServiceMode({ official, secrets: platform.secrets, appState: platform.appState, clock: systemClock, wallNow: () => Date.now(), newId, log: platform.log, notify: show });
  const controller = createLiveController({
    audio: platform.audio,
    secrets: platform.secrets,
    settings: {
      get: current,
      update: (patch) => settings.update(patch),
      subscribe: (listener) =>
        settings.store.subscribe((next, previous) => {
          if (next.settings !== previous.settings) listener(next.settings, previous.settings);
        }),
    },
    captions,
    session,
    writer,
    provider: (id) =>
      withSpeakerFallback(adapterFor(environment, providerChoice(current(), id)), {
        notices: speakerNotices,
        notify: () => show({ kind: 'info', key: 'live.speakersRejected' }),
      }),
    clock: systemClock,
    wallNow: () => Date.now(),
    newId,
    log: platform.log,
    notify: show,
    gapText: (durationMs) => gapText(undefined, durationMs),
    listLectures: (vault) => platform.lectures.list(vault),
    onNetwork: (listener) => platform.network.onlineChanges(listener),
    ...(official === undefined ? {} : { service: () => (official.serviceMode() ? serviceMode : null) }),
  });
  session.setState({ toggle: () => controller.toggle(), mark: () => controller.mark() });
  const stopRecovery = startRecovery();
  // Recordings a crash or a kill left open are closed once the vault is known and nothing records.
  function startRecovery(): () => void {
    const recovery = createRecovery({
      lectures: platform.lectures,
      log: platform.log,
      clock: wallClock,
      timers,
      session,
      vault: () => (settings.store.getState().loaded ? current().vaultPath : null),
      touchedDirs: (vault) => writer.touchedDirs(vault),
      texts,
      notify: (notice) =>
        notify(
          recoveredToast(notice, (dir) => {
            showLive();
            void controller.continueLecture(dir);
          }),
        ),
    });
    const stopSession = recovery.start();
    const stopSettings = settings.store.subscribe(() => recovery.check());
    return () => {
      stopSession();
      stopSettings();
    };
  }

  return {
    controller,
    captions,
    stop() {
      stopRecovery();
      session.setState({ toggle: null, mark: null });
      controller.dispose();
      stopWriter();
    },
  };
}

function toastOf(notice: Notice, openAccount: (() => void) | undefined): ToastInput {
  return {
    message: t(notice.key, notice.params),
    kind: notice.kind,
    ...(notice.durationMs === undefined ? {} : { duration: notice.durationMs }),
    ...(notice.action === 'account' && openAccount !== undefined ? { action: { label: t('official.openAccount'), onClick: openAccount } } : {}),
  };
}

function providerChoice(settings: Settings, id: string) {
  const model = configuredModel(settings, BUILTIN_MODEL_DEFAULTS, id);
  return { id, customProviders: settings.asrProviders, ...(model === undefined ? {} : { model }) };
}

function gapText(backfill: 'pending' | 'done' | 'failed' | undefined, durationMs: number): string {
  const duration = formatDuration(durationMs);
  if (backfill === 'pending') return t('live.backfillPending', { duration });
  if (backfill === 'done') return t('live.backfillDone', { duration });
  return t('live.audioGap', { duration });
}
