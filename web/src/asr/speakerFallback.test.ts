import { describe, expect, it } from 'vitest';
import type { AsrConnection, ConnectOptions, ProviderAdapter } from './adapter';
import { AsrError } from './asrError';
import type { RecognitionEvent, RecognitionListener } from './events';
import { SpeakerNotices, withSpeakerFallback } from './speakerFallback';

const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: true };

/** A provider that refuses speakers the way `refusal` says and records every connect. */
function refusingProvider(refusal: 'at-connect' | 'early-error' | 'none') {
  const connects: boolean[] = [];
  const listeners: RecognitionListener[] = [];
  const connection: AsrConnection = {
    send: () => undefined,
    finalize: () => undefined,
    close: () => Promise.resolve(),
    on: (listener) => {
      listeners.push(listener);
      return () => undefined;
    },
    received: () => 7,
    committedMs: () => 1234,
  };
  const adapter: ProviderAdapter = {
    id: 'deepgram',
    capabilities: () => ({ streaming: true, builtInTranslation: false, keyterms: false, ephemeralToken: false, partials: true, endpointing: true, speakerDiarization: true, languages: ['en'] }),
    connect: (_auth, options) => {
      connects.push(options.speakers);
      if (refusal === 'at-connect' && options.speakers) return Promise.reject(new AsrError('protocol', { detail: 'diarize' }));
      return Promise.resolve(connection);
    },
  };
  const emit = (event: RecognitionEvent) => listeners.forEach((listener) => listener(event));
  return { adapter, connects, emit };
}

const auth = { kind: 'apiKey', key: 'k' } as const;

describe('withSpeakerFallback', () => {
  it('reconnects at once without speakers when the connect is refused, and tells once per run', async () => {
    const notices = new SpeakerNotices();
    const told: string[] = [];
    for (let start = 0; start < 2; start += 1) {
      const provider = refusingProvider('at-connect');
      const adapter = withSpeakerFallback(provider.adapter, { notices, notify: (id) => told.push(id) });
      await adapter.connect(auth, OPTIONS);
      await adapter.connect(auth, OPTIONS);
      // Each start tries speakers once; after the refusal the start never asks again.
      expect(provider.connects).toEqual([true, false, false]);
    }
    expect(told).toEqual(['deepgram']);
  });

  it('passes an early refusal on as retryable and connects the next time without speakers', async () => {
    const provider = refusingProvider('early-error');
    const told: string[] = [];
    const adapter = withSpeakerFallback(provider.adapter, { notices: new SpeakerNotices(), notify: (id) => told.push(id) });
    const connection = await adapter.connect(auth, OPTIONS);
    const heard: RecognitionEvent[] = [];
    connection.on((event) => heard.push(event));
    provider.emit({ type: 'error', code: 'protocol', retryable: false, message: 'protocol: diarize' });
    expect(heard).toEqual([{ type: 'error', code: 'protocol', retryable: true, message: 'protocol: diarize' }]);
    expect(told).toEqual(['deepgram']);
    await adapter.connect(auth, OPTIONS);
    expect(provider.connects).toEqual([true, false]);
    expect(connection.received?.()).toBe(7);
    expect(connection.committedMs?.()).toBe(1234);
    expect(connection.drainMs).toBeUndefined();
  });

  it('leaves an error after results alone: it is not about speakers', async () => {
    const provider = refusingProvider('none');
    const told: string[] = [];
    const adapter = withSpeakerFallback(provider.adapter, { notices: new SpeakerNotices(), notify: (id) => told.push(id) });
    const connection = await adapter.connect(auth, OPTIONS);
    const heard: RecognitionEvent[] = [];
    connection.on((event) => heard.push(event));
    provider.emit({ type: 'partial', text: 'hi', startMs: 0, endMs: 100 });
    provider.emit({ type: 'error', code: 'protocol', retryable: false, message: 'protocol' });
    expect(heard[1]).toEqual({ type: 'error', code: 'protocol', retryable: false, message: 'protocol' });
    expect(told).toEqual([]);
  });

  it('lets other failures through untouched', async () => {
    const provider = refusingProvider('none');
    const adapter = withSpeakerFallback(
      { ...provider.adapter, connect: () => Promise.reject(new AsrError('auth')) },
      { notices: new SpeakerNotices(), notify: () => undefined },
    );
    await expect(adapter.connect(auth, OPTIONS)).rejects.toMatchObject({ code: 'auth' });
  });
});
