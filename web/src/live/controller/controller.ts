import { createStore } from 'zustand/vanilla';
import { AsrError, type AsrErrorCode } from '../../asr/asrError';
import type { ProviderAdapter } from '../../asr/adapter';
import { needsCredential } from '../../asr/offline';
import type { AudioSource, Settings } from '../../state/settings';
import { isSourceLang } from '../../state/stores/captionLine';
import type { SessionLinkState } from '../../state/stores/session';
import { TranslationAligner, type AlignerUpdate } from '../sentences/aligner';
import { sentenceLine } from '../sentences/captionLine';
import { SentencePipeline, type PipelineOutput } from '../sentences/pipeline';
import type { SessionEvent } from '../session/events';
import { SessionMachine } from '../session/sessionMachine';
import { within } from '../session/waits';
import type { CaptureProgram, ContinueOptions, ControllerState, LiveController, StartOptions, StartResult } from './api';
import { buildConnectOptions, EMPTY_SCOPE, wantsSpeakers } from './connectOptions';
import type { ControllerDeps, ServiceMode } from './controllerDeps';
import { ContextRefresh } from './contextRefresh';
import { errorKey } from './errorNotice';
import { LiveStats } from './liveStats';
import { mergeCandidate, readSummaries, type LectureSummary } from './mergeCandidate';
import { nextClock, STOPPED_CLOCK } from './recordingClock';
import { inTargetLanguage } from './targetLanguage';
import type { ServiceSession } from './serviceSession';
import { meteredAdapter, type UsageSink } from './usageMeter';
import { LineTranslations } from './translations';

// The one live session controller of the main window: turns Start, Pause, Resume
// and Stop into a session machine and a sentence pipeline, commits what they give
// to the captions, and keeps the session link (which the lecture writer, the tray
// and the views follow) in step.

const SETTINGS_RECONNECT_MS = 1500;
const KEPT_CONTINUED_LINES = 300;
const CONTINUE_WAIT_MS = 15_000;
/** The recogniser the vendor's service runs on. */
const SERVICE_PROVIDER = 'soniox';

interface Run {
  readonly machine: SessionMachine;
  readonly pipeline: SentencePipeline;
  readonly aligner: TranslationAligner | null;
  readonly adapter: ProviderAdapter;
  readonly target: string;
  readonly removers: (() => void)[];
  appliedSpeakers: boolean;
  readonly context: ContextRefresh;
  speakerTimer: ReturnType<ControllerDeps['clock']['setTimeout']> | null;
  readonly service: ServiceSession | null;
  readonly serviceMode: ServiceMode | null;
  readonly stats: LiveStats;
  /** When the start began, for the first text's delay; null once it was logged. */
  startedAt: number | null;
}

const isIdle = (state: SessionLinkState['state']) => state === 'idle' || state === 'error';

export function createLiveController(deps: ControllerDeps): LiveController {
  const { captions, session, settings, clock } = deps;
  const state = createStore<ControllerState>(() => ({
    shown: 'idle',
    clock: STOPPED_CLOCK,
    lectureDir: null,
    usage: { audioMs: 0, outputTokens: 0 },
    program: null,
  }));
  const translations = new LineTranslations({
    captions,
    clock,
    wallNow: deps.wallNow,
    fallback: () => deps.translator?.() ?? null,
    onNoTranslator: () => deps.notify({ kind: 'info', key: 'live.translationOff' }),
    onError: (code) => deps.log('warn', `live.translate_error code=${code}`),
  });

  let run: Run | null = null;
  let starting = false;
  let epoch = 0;
  let pendingStop: Promise<void> | null = null;
  let pausedByUser = false;
  let startPausedNext = false;
  let entryRunning = false;
  let readyCheck: AbortController | null = null;
  let serviceFinishing: Promise<void> = Promise.resolve();

  const link = (patch: Partial<SessionLinkState>) => session.setState(patch);
  const stopFollowing = session.subscribe((next, previous) => {
    const shown = next.stopping ? 'stopping' : next.state === 'reconnecting' && next.reconnectPlanned ? 'live' : next.state;
    const current = state.getState();
    const nextClockValue = nextClock(current.clock, next, previous, clock.now());
    if (current.shown !== shown || current.clock !== nextClockValue) state.setState({ shown, clock: nextClockValue });
  });

  function canStart(): boolean {
    const link = session.getState();
    return !link.exiting && !link.preparingContinuation && !link.switchingSource && !link.stopping && isIdle(link.state);
  }

  const usageSink = {
    addAudioMs: (ms: number) => {
      const { usage } = state.getState();
      state.setState({ usage: { ...usage, audioMs: usage.audioMs + ms } });
    },
    addOutputTokens: (tokens: number) => {
      const { usage } = state.getState();
      state.setState({ usage: { ...usage, outputTokens: usage.outputTokens + tokens } });
    },
  };

  // --- one run

  function apply(current: Run, outputs: readonly PipelineOutput[]): void {
    const store = captions.getState();
    for (const output of outputs) {
      if (output.type === 'live') {
        if (session.getState().stopping && output.text !== '') continue;
        store.setLive(output.text, output.wallMs);
        if (output.text !== '' && current.startedAt !== null) {
          deps.log('info', `live.first_text ms=${Math.round(clock.now() - current.startedAt)}`);
          current.startedAt = null;
        }
      } else if (output.type === 'gap') {
        store.commit({
          id: output.id,
          startMs: output.fromMs,
          wallMs: output.wallMs,
          source: deps.gapText(output.toMs - output.fromMs),
          gap: { fromMs: output.fromMs, toMs: output.toMs },
          translation: null,
          expectTranslation: false,
          translationFailed: false,
          paragraphStart: true,
          bookmarked: false,
        });
      } else {
        const { sentence } = output;
        const already = inTargetLanguage(sentence.source, sentence.language ?? null, current.target);
        const expect = !already && current.aligner !== null;
        store.commit({
          ...sentenceLine(output, expect),
          ...(already && isSourceLang(current.target) ? { sourceLang: current.target } : {}),
          translationFailed: false,
          bookmarked: false,
        });
        if (current.aligner !== null) applyAligned(current.aligner.addSentence({ id: output.id, startMs: sentence.startMs, endMs: sentence.endMs, translate: !already }));
      }
    }
  }

  function applyAligned(updates: readonly AlignerUpdate[]): void {
    const store = captions.getState();
    for (const update of updates) {
      if (update.type === 'live') store.setLiveTranslation(store.live.text, update.text);
      else store.setTranslation(update.id, update.text);
    }
  }

  function onEvent(current: Run, event: SessionEvent): void {
    if (run !== current) return;
    if (event.type === 'asr') current.stats.recognition(event.event);
    if (event.type === 'asr' && event.event.type === 'translation') {
      if (current.aligner !== null) applyAligned(current.aligner.push(event.event));
      return;
    }
    apply(current, current.pipeline.onSessionEvent(event));
    if (event.type === 'state') {
      if (event.state === 'paused' || isIdle(event.state)) captions.getState().setPendingMark(false);
      link({ state: event.state, reconnectPlanned: event.state === 'reconnecting' && isPlanned(event.reason) });
      if (event.state === 'live') {
        scheduleSpeakerCheck(current);
        if (current.context.behind()) current.context.schedule();
      }
    } else if (event.type === 'error') {
      reportError(event.code, current.serviceMode);
      release(current);
    }
  }

  function reportError(code: string, service: ServiceMode | null): void {
    const gateway = code.startsWith('audio.') ? null : (service?.errorNotice() ?? null);
    deps.notify(gateway ?? { kind: 'error', key: errorKey(code) });
  }

  function scheduleSpeakerCheck(current: Run): void {
    if (current.speakerTimer !== null) clock.clearTimeout(current.speakerTimer);
    current.speakerTimer = null;
    if (wantedSpeakers(current) === current.appliedSpeakers) return;
    current.speakerTimer = clock.setTimeout(() => {
      current.speakerTimer = null;
      if (run === current && current.machine.state === 'live' && wantedSpeakers(current) !== current.appliedSpeakers) void current.machine.reconfigure('settings');
    }, SETTINGS_RECONNECT_MS);
  }

  function wantedSpeakers(current: Run): boolean {
    return wantsSpeakers(settings.get(), current.adapter.capabilities());
  }

  function release(current: Run): void {
    if (run !== current) return;
    run = null;
    if (current.speakerTimer !== null) clock.clearTimeout(current.speakerTimer);
    current.stats.stop();
    for (const remove of current.removers) remove();
    translations.finish();
    captions.getState().setLiveTranslation('', '');
    captions.getState().setLiveTranslationExpected(false);
    finishService(current.service);
    link({ state: current.machine.state, reconnectPlanned: false });
  }

  function finishService(service: ServiceSession | null): void {
    if (service === null) return;
    const finishing = service.finish().catch(() => undefined);
    serviceFinishing = Promise.all([serviceFinishing, finishing]).then(() => undefined);
  }

  async function start(options: StartOptions = {}): Promise<StartResult> {
    await pendingStop;
    const link0 = session.getState();
    const service = deps.service?.() ?? null;
    if (link0.exiting || service?.changingAccount() === true || (link0.preparingContinuation && options.continuation !== true) || starting || run !== null) return 'busy';
    starting = true;
    pausedByUser = startPausedNext;
    startPausedNext = false;
    const mine = ++epoch;
    link({ state: 'connecting' });
    try {
      return await startRun(mine, service);
    } catch (failure) {
      if (mine !== epoch) return 'failed';
      // The run may have been made while this start awaited.
      const current = run as Run | null;
      if (current !== null) {
        await current.machine.stop().catch(() => undefined);
        release(current);
      }
      link({ state: 'error' });
      reportError(failure instanceof AsrError ? failure.code : 'unknown', service);
      return 'failed';
    } finally {
      starting = false;
    }
  }

  /** Service mode's ready check, which a stop aborts; null when ready. */
  async function serviceReady(service: ServiceMode): Promise<AsrErrorCode | null> {
    const abort = new AbortController();
    readyCheck = abort;
    try {
      return await service.readyCheck(abort.signal);
    } finally {
      if (readyCheck === abort) readyCheck = null;
    }
  }

  async function startRun(mine: number, service: ServiceMode | null): Promise<StartResult> {
    const begun = clock.now();
    const current = settings.get();
    const target = current.translate.target;
    captions.setState({ target });
    const providerId = service === null ? current.asr.provider : SERVICE_PROVIDER;
    let key = '';
    if (service !== null) {
      const failure = await serviceReady(service);
      if (mine !== epoch) return 'failed';
      if (failure !== null) {
        link({ state: 'idle' });
        reportError(failure, service);
        return 'failed';
      }
    } else if (needsCredential(providerId)) {
      // The built-in recogniser runs in the host and takes no key.
      const stored = await deps.secrets.get(`vorn:asr:${providerId}`);
      if (mine !== epoch) return 'failed';
      if (stored === null || stored.trim() === '') {
        link({ state: 'idle' });
        return 'missing-key';
      }
      key = stored;
    }
    const readyMs = Math.round(clock.now() - begun);
    const adapter = deps.provider(providerId);
    const capabilities = adapter.capabilities();
    const providerTranslation = (service !== null || current.translate.source === 'asr') && capabilities.builtInTranslation;
    const aligner = providerTranslation ? new TranslationAligner() : null;
    if (aligner !== null) captions.getState().setLiveTranslationExpected(true);
    else if (deps.translator?.() == null) deps.notify({ kind: 'info', key: 'live.translationOff' });
    const pipeline = new SentencePipeline({
      newId: deps.newId,
      wallNow: deps.wallNow,
      config: { paragraphGapMs: current.live.paragraphGapSec * 1000 },
    });
    pipeline.begin();
    let applied = false;
    state.setState({ usage: { audioMs: 0, outputTokens: 0 } });
    const context = new ContextRefresh(clock, () => {
      if (run?.machine === machine) void machine.reconfigure('context');
    });
    const serviceSession = service?.begin(() => void stop()) ?? null;
    const sink: UsageSink = serviceSession === null ? usageSink : bothSinks(usageSink, serviceSession);
    const machine = new SessionMachine({
      audio: deps.audio,
      provider: meteredAdapter(adapter, sink, clock),
      auth:
        serviceSession === null
          ? () => Promise.resolve({ kind: 'apiKey', key })
          : (signal, options) => serviceSession.auth(signal, adapter.contextTokens?.(options) ?? 0),
      options: () => {
        const now = settings.get();
        const options = buildConnectOptions({
          settings: now,
          capabilities,
          scope: deps.scope?.() ?? EMPTY_SCOPE,
          providerTarget: providerTranslation ? target : null,
          termHints: service !== null || now.asr.keyterms,
        });
        applied = options.speakers;
        context.connected();
        if (run !== null) run.appliedSpeakers = applied;
        return options;
      },
      clock,
      log: (level, line) => deps.log(level, `session ${line}`),
      config: { autoPauseSilenceMs: autoPauseMs(current), autoResume: current.live.autoResume, ...deps.sessionConfig },
    });
    const stats = new LiveStats(clock, deps.log, () => machine.state);
    const created: Run = {
      machine,
      pipeline,
      aligner,
      adapter,
      target,
      removers: [],
      appliedSpeakers: applied,
      context,
      speakerTimer: null,
      service: serviceSession,
      serviceMode: service,
      stats,
      startedAt: begun,
    };
    run = created;
    created.removers.push(
      machine.subscribe((event) => onEvent(created, event)),
      deps.audio.onFrame((_samples, startMs) => {
        if (run !== created) return;
        stats.frame();
        apply(created, pipeline.onFrame(startMs));
      }),
      deps.audio.onLevel((level) => {
        if (level !== null) stats.level(level);
      }),
      deps.onNetwork?.((online) => (online ? machine.networkRecovered() : machine.networkLost())) ?? (() => undefined),
      settings.subscribe((next, previous) => onSettings(created, next, previous)),
      deps.onScopeChange?.((urgent) => context.changed(urgent)) ?? (() => undefined),
      () => context.cancel(),
    );
    stats.start();
    if (aligner !== null) translations.startSweep();
    await deps.writer.prepareAudio();
    if (mine !== epoch) return 'failed';
    const started = clock.now();
    const { program } = state.getState();
    await machine.start(
      { source: current.audio.source, ...(current.audio.deviceId === null ? {} : { deviceId: current.audio.deviceId }), ...(program === null ? {} : { processId: program.pid }) },
      pausedByUser,
    );
    const source = program === null ? current.audio.source : 'program';
    const device = current.audio.deviceId === null ? 'default' : 'picked';
    const setupMs = Math.round(started - begun);
    const connectMs = Math.round(clock.now() - started);
    deps.log('info', `live.start source=${source} device=${device} setupMs=${setupMs} readyMs=${readyMs} connectMs=${connectMs} state=${machine.state}`);
    return session.getState().state === 'error' ? 'failed' : 'started';
  }

  function onSettings(current: Run, next: Settings, previous: Settings): void {
    if (run !== current) return;
    if (next.live.autoPauseMinutes !== previous.live.autoPauseMinutes || next.live.autoResume !== previous.live.autoResume) {
      current.machine.updateConfig({ autoPauseSilenceMs: autoPauseMs(next), autoResume: next.live.autoResume });
    }
    if (next.live.paragraphGapSec !== previous.live.paragraphGapSec) current.pipeline.setParagraphGap(next.live.paragraphGapSec * 1000);
    if (next.live.speakers !== previous.live.speakers && current.machine.state === 'live') scheduleSpeakerCheck(current);
  }

  function stop(): Promise<void> {
    epoch += 1;
    readyCheck?.abort();
    if (pendingStop !== null) return pendingStop;
    const current = run;
    if (current === null) {
      if (starting) link({ state: 'idle' });
      return Promise.resolve();
    }
    link({ stopping: true });
    captions.getState().setLiveTranslation('', '');
    captions.getState().setLiveTranslationExpected(false);
    const stopping = (async () => {
      try {
        await current.machine.stop();
      } finally {
        release(current);
        link({ stopping: false });
      }
    })().finally(() => {
      pendingStop = null;
    });
    pendingStop = stopping;
    return stopping;
  }

  function pause(): void {
    if (run === null) return;
    pausedByUser = true;
    run.machine.pause('manual');
  }

  function resume(): void {
    if (run === null) return;
    pausedByUser = false;
    void run.machine.resume();
  }

  // --- entry points

  async function entry<T>(busy: T, body: () => Promise<T>): Promise<T> {
    if (entryRunning) return busy;
    entryRunning = true;
    try {
      return await body();
    } finally {
      entryRunning = false;
    }
  }

  function shownLectureHasLines(): boolean {
    return captions.getState().lines.some((line) => line.gap === undefined);
  }

  async function startEntry(): Promise<StartResult> {
    return entry<StartResult>('busy', async () => {
      await pendingStop;
      if (!canStart()) return 'busy';
      const dir = deps.writer.lastDir();
      if (dir !== null && shownLectureHasLines()) return continueWith(dir, {});
      if (!shownLectureHasLines()) {
        const recent = await recentLecture();
        if (recent !== null) {
          const result = await continueWith(recent.dir, {});
          if (result === 'started') {
            deps.notify(recent.title === null ? { kind: 'info', key: 'live.mergedIntoPrevious' } : { kind: 'info', key: 'live.mergedInto', params: { title: recent.title } });
          }
          return result;
        }
      }
      return start();
    });
  }

  /** The lecture of this course that ended a short while ago today, if any. */
  async function recentLecture(): Promise<LectureSummary | null> {
    const wanted = () => ({ vault: settings.get().vaultPath, folder: deps.courseFolder?.() ?? null, gap: settings.get().live.mergeGapMinutes });
    const before = wanted();
    if (deps.listLectures === undefined || before.vault === null || before.folder === null || before.gap <= 0) return null;
    await deps.writer.idle();
    let listed: readonly unknown[];
    try {
      listed = await deps.listLectures(before.vault);
    } catch {
      return null;
    }
    const after = wanted();
    if (after.vault !== before.vault || after.folder !== before.folder || after.gap !== before.gap) return null;
    return mergeCandidate(readSummaries(listed), before.folder, deps.wallNow(), before.gap);
  }

  async function continueWith(dir: string, options: ContinueOptions, ownSwitch = false): Promise<StartResult> {
    const link0 = session.getState();
    const allowed = canStart() || (ownSwitch && link0.switchingSource && !link0.exiting && !link0.stopping && isIdle(link0.state));
    if (!allowed) return 'busy';
    link({ preparingContinuation: true });
    const snapshot = captions.getState().lines;
    try {
      if (!options.quiet) await within(clock, translations.idle(), CONTINUE_WAIT_MS);
      const prepared = await deps.writer.prepareContinue(dir);
      if (!prepared.ok) {
        if (!options.quiet) deps.notify({ kind: 'error', key: 'live.continueFailed' });
        return 'failed';
      }
      if (run !== null || session.getState().stopping || session.getState().exiting) {
        deps.writer.cancelContinue();
        return 'busy';
      }
      const { saved, gap } = prepared.value;
      if (!options.quiet) {
        captions.getState().clear();
        for (const line of saved.lines.slice(-KEPT_CONTINUED_LINES)) captions.getState().commit(line);
      }
      captions.getState().commit(gap);
      state.setState({ lectureDir: dir });
      const result = await start({ continuation: true });
      if (result !== 'started') {
        captions.setState({ lines: snapshot });
        deps.writer.cancelContinue();
        if (!options.quiet && result !== 'missing-key' && result !== 'busy') deps.notify({ kind: 'error', key: 'live.continueFailed' });
      }
      return result;
    } finally {
      link({ preparingContinuation: false });
    }
  }

  async function toggle(): Promise<void> {
    const current = session.getState().state;
    if (current === 'paused') return resume();
    if (current === 'live' || current === 'reconnecting') return pause();
    if (!isIdle(current)) return;
    const result = await startEntry();
    if (result === 'missing-key') deps.notify({ kind: 'error', key: 'live.error.missingKey' });
  }

  async function switchSource(source: AudioSource, deviceId: string | null, program: CaptureProgram | null = null): Promise<void> {
    const audio = settings.get().audio;
    const current = state.getState().program;
    if (audio.source === source && audio.deviceId === deviceId && current?.pid === program?.pid) return;
    settings.update({ audio: { source, deviceId } });
    state.setState({ program });
    if (run === null || session.getState().switchingSource) return;
    const wasPaused = pausedByUser;
    link({ switchingSource: true });
    try {
      await stop();
      startPausedNext = wasPaused;
      // Without a lecture to go on with (no vault, files gone), the recording still goes on.
      const dir = deps.writer.lastDir();
      const continued = dir === null ? 'failed' : await continueWith(dir, { quiet: true }, true);
      if (continued === 'failed') await start();
    } finally {
      startPausedNext = false;
      link({ switchingSource: false });
    }
  }

  async function newRecording(): Promise<void> {
    if (run !== null) await stop();
    await within(clock, translations.idle(), CONTINUE_WAIT_MS);
    await deps.writer.idle();
    captions.getState().clear();
    state.setState({ lectureDir: null });
  }

  async function wrapUp(): Promise<void> {
    link({ exiting: true });
    await stop();
    await within(clock, translations.idle(), CONTINUE_WAIT_MS);
    await serviceFinishing;
    await deps.writer.idle();
  }

  const controller: LiveController = {
    state,
    clockNow: () => clock.now(),
    toggle,
    startEntry,
    start,
    stop,
    pause,
    resume,
    mark: () => {
      if (run !== null) captions.getState().setPendingMark(true);
    },
    continueLecture: (dir, options = {}) => {
      const target = dir ?? deps.writer.lastDir();
      if (target === null) {
        deps.log('warn', 'live.continue_failed code=lecture.bad_path');
        return Promise.resolve('failed');
      }
      return entry<StartResult>('busy', () => continueWith(target, options));
    },
    newRecording,
    switchSource,
    retryTranslation: (lineId) => translations.retry(lineId),
    translationsPending: () => translations.pending(),
    translationsIdle: () => translations.idle(),
    onLevel: (listener) =>
      deps.audio.onLevel((level) => {
        if (level !== null) listener(level);
      }),
    wrapUp,
    dispose: () => {
      stopFollowing();
      void stop();
    },
  };
  return controller;
}

function bothSinks(first: UsageSink, second: UsageSink): UsageSink {
  return {
    addAudioMs: (ms) => {
      first.addAudioMs(ms);
      second.addAudioMs(ms);
    },
    addOutputTokens: (tokens) => {
      first.addOutputTokens(tokens);
      second.addOutputTokens(tokens);
    },
    connectionEnded: (failed) => second.connectionEnded?.(failed),
  };
}

function isPlanned(reason: string | undefined): boolean {
  return reason === 'context' || reason === 'settings' || reason === 'rotate';
}

function autoPauseMs(settings: Settings): number | null {
  return settings.live.autoPauseMinutes > 0 ? settings.live.autoPauseMinutes * 60_000 : null;
}

