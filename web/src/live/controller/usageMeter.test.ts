import { describe, expect, it } from 'vitest';
import type { ProviderAdapter } from '../../asr/adapter';
import { AsrError } from '../../asr/asrError';
import type { RecognitionEvent } from '../../asr/events';
import { ManualClock } from '../../asr/testing/manualClock';
import { FakeProvider } from '../session/testing/fakes';
import { FULL_CAPABILITIES } from './testing/controllerHarness';
import { meteredAdapter, type UsageSink } from './usageMeter';

const OPTIONS = { language: 'en', sampleRate: 16000, speakers: false };
const AUTH = { kind: 'apiKey', key: 'k' } as const;
const FRAME = new Int16Array(320);

function metered() {
  const clock = new ManualClock();
  const provider = new FakeProvider(clock);
  const adapter: ProviderAdapter = { id: 'soniox', capabilities: () => FULL_CAPABILITIES, connect: (auth, options, signal) => provider.connect(auth, options, signal) };
  const counted = { audioMs: 0, tokens: 0, ends: [] as boolean[] };
  const sink: UsageSink = {
    addAudioMs: (ms) => (counted.audioMs += ms),
    addOutputTokens: (tokens) => (counted.tokens += tokens),
    connectionEnded: (failed) => counted.ends.push(failed),
  };
  return { clock, provider, counted, adapter: meteredAdapter(adapter, sink, clock) };
}

describe('the usage meter', () => {
  it('counts the wait for the first audio, every frame sent, and the tail after the last, each wait at most 5 s', async () => {
    const m = metered();
    const connection = await m.adapter.connect(AUTH, OPTIONS);
    m.clock.advance(300);
    connection.send(FRAME);
    connection.send(FRAME);
    expect(m.counted.audioMs).toBe(340);
    m.clock.advance(9000);
    await connection.close();
    expect(m.counted.audioMs).toBe(5340);
    m.provider.last.emit({ type: 'closed', reason: 'code=1000' });
    expect(m.counted).toMatchObject({ audioMs: 5340, ends: [false] });
  });

  it.each<{ name: string; event: RecognitionEvent; ends: boolean[] }>([
    { name: 'a connection that never sent, closed by the provider', event: { type: 'closed', reason: 'code=1000' }, ends: [false] },
    { name: 'a connection failing with an error', event: { type: 'error', code: 'network', retryable: true, message: 'gone' }, ends: [true] },
  ])('reports the end once: $name', async ({ event, ends }) => {
    const m = metered();
    const connection = await m.adapter.connect(AUTH, OPTIONS);
    const heard: RecognitionEvent[] = [];
    connection.on((seen) => heard.push(seen));
    m.clock.advance(2000);
    m.provider.last.emit(event);
    m.provider.last.emit(event);
    await connection.close();
    expect(heard).toEqual([event, event]);
    expect(m.counted).toMatchObject({ audioMs: 2000, ends });
  });

  it('reports a failed connect as a failed end, counting nothing', async () => {
    const m = metered();
    m.provider.script.push(new AsrError('auth'));
    await expect(m.adapter.connect(AUTH, OPTIONS)).rejects.toMatchObject({ code: 'auth' });
    expect(m.counted).toEqual({ audioMs: 0, tokens: 0, ends: [true] });
  });
});
