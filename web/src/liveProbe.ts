// A page for end-to-end tests, beside the application's own: it runs a session
// machine on the host's real capture against the recognition provider that the
// settings point at, feeds the sentence pipeline and the captions store, and lets
// a test read what came of it.
import { adapterFor } from './asr/registry';
import { pageAsrEnvironment } from './app/asrEnvironment';
import { systemClock } from './asr/environment';
import { pageHost } from './bridge/host';
import { createPlatform } from './bridge/platform';
import { bridgeToken } from './bridge/token';
import { sentenceLine } from './live/sentences/captionLine';
import { SentencePipeline, type PipelineOutput } from './live/sentences/pipeline';
import { SessionMachine } from './live/session/sessionMachine';
import type { SessionEvent } from './live/session/events';
import { normalizeSettings, type Settings } from './state/settings';
import { createCaptionsStore } from './state/stores/captions';

export interface LiveProbe {
  start(provider: string, key: string, source: 'mic' | 'system'): Promise<void>;
  stop(): Promise<void>;
  state(): string;
  lines(): Array<{ readonly source: string; readonly startMs: number; readonly paragraphStart: boolean }>;
  /** Session events other than results, for the test's checks. */
  events(): Array<Exclude<SessionEvent, { type: 'asr' }>>;
  logs(): string[];
}

bridgeToken();
const platform = createPlatform(pageHost(), { window: 'main' });
let settings: Settings = normalizeSettings({});
const ready = platform.settings.load().then((text) => {
  settings = normalizeSettings(text === null ? {} : JSON.parse(text));
});
const captions = createCaptionsStore();
const events: Array<Exclude<SessionEvent, { type: 'asr' }>> = [];
const logs: string[] = [];
let machine: SessionMachine | null = null;

function apply(outputs: readonly PipelineOutput[]): void {
  for (const output of outputs) {
    if (output.type === 'live') captions.getState().setLive(output.text, output.wallMs);
    else if (output.type === 'sentence') captions.getState().commit(sentenceLine(output, false));
  }
}

const probe: LiveProbe = {
  async start(provider, key, source) {
    await ready;
    const adapter = adapterFor(pageAsrEnvironment(platform, () => settings.asrEndpoints), { id: provider, customProviders: settings.asrProviders });
    const pipeline = new SentencePipeline({ newId: () => crypto.randomUUID(), wallNow: () => Date.now() });
    pipeline.begin();
    machine = new SessionMachine({
      audio: platform.audio,
      provider: adapter,
      auth: () => Promise.resolve({ kind: 'apiKey', key }),
      options: { language: 'en', sampleRate: 16000, speakers: false },
      clock: systemClock,
      log: (level, line) => {
        logs.push(line);
        platform.log(level, line);
      },
      config: { autoPauseSilenceMs: null, maxAttemptsPerWindow: null, slowRetryMs: 2000 },
    });
    machine.subscribe((event) => {
      if (event.type !== 'asr') events.push(event);
      apply(pipeline.onSessionEvent(event));
    });
    platform.audio.onFrame((_samples, startMs) => apply(pipeline.onFrame(startMs)));
    await machine.start({ source });
  },
  stop: () => machine?.stop() ?? Promise.resolve(),
  state: () => machine?.state ?? 'idle',
  lines: () => captions.getState().lines.map(({ source, startMs, paragraphStart }) => ({ source, startMs, paragraphStart })),
  events: () => events,
  logs: () => logs,
};

(globalThis as { vornLiveProbe?: LiveProbe }).vornLiveProbe = probe;
