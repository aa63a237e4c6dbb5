// A page for end-to-end tests, beside the application's own: it loads the
// settings through the real host and lets a test open a recognition connection
// with them (endpoints included) and read the events the page received.
import type { AsrConnection } from './asr/adapter';
import type { RecognitionEvent } from './asr/events';
import { adapterFor } from './asr/registry';
import { pageAsrEnvironment } from './app/asrEnvironment';
import { pageHost } from './bridge/host';
import { createPlatform } from './bridge/platform';
import { localRecognizerRoute } from './bridge/localRecognizer';
import { bridgeToken } from './bridge/token';
import { normalizeSettings, type Settings } from './state/settings';

interface ProbeOptions {
  readonly speakers?: boolean;
  readonly targetLanguage?: string;
  readonly keyterms?: readonly string[];
}

export interface AsrProbe {
  /** Opens a connection; gives null, or the error's message. */
  connect(provider: string, key: string, options?: ProbeOptions): Promise<string | null>;
  /** Sends `frames` frames of a quiet tone. */
  send(frames: number): void;
  finalize(): void;
  events(): RecognitionEvent[];
  close(): Promise<RecognitionEvent[]>;
}

bridgeToken();
const platform = createPlatform(pageHost(), { window: 'floating' });
let settings: Settings = normalizeSettings({});
let connection: AsrConnection | null = null;
let events: RecognitionEvent[] = [];
const ready = platform.settings.load().then((text) => {
  settings = normalizeSettings(text === null ? {} : JSON.parse(text));
});

const probe: AsrProbe = {
  async connect(provider, key, options = {}) {
    await ready;
    const local = localRecognizerRoute(location.host, bridgeToken());
    const adapter = adapterFor(pageAsrEnvironment(platform, () => settings.asrEndpoints, local), { id: provider, customProviders: settings.asrProviders });
    events = [];
    try {
      connection = await adapter.connect({ kind: 'apiKey', key }, { language: 'en', sampleRate: 16000, speakers: options.speakers ?? false, ...options });
      connection.on((event) => events.push(event));
      return null;
    } catch (failure) {
      return failure instanceof Error ? failure.message : 'failure';
    }
  },
  send(frames) {
    for (let i = 0; i < frames; i += 1) connection?.send(Int16Array.from({ length: 320 }, (_, n) => Math.round(3000 * Math.sin((2 * Math.PI * 440 * (i * 320 + n)) / 16000))));
  },
  finalize() {
    connection?.finalize();
  },
  events: () => events,
  async close() {
    await connection?.close();
    connection = null;
    return events;
  },
};

(globalThis as { vornAsrProbe?: AsrProbe }).vornAsrProbe = probe;
