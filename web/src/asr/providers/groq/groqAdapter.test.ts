import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startTranscriptionFake, type ScriptedAnswer, type TranscriptionFake } from '../../../../../e2e/fakes/transcriptionFake.js';
import type { AsrConnection, AuthRecord, ConnectOptions } from '../../adapter';
import type { TimerHandle } from '../../environment';
import { adapterFor } from '../../registry';
import { collect } from '../../testing/collect';
import { ManualClock } from '../../testing/manualClock';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { framesOf, LOUD, ONE_SEGMENT, QUIET, type LevelPattern } from '../../testing/speech';
import { createGroqAdapter } from './groqAdapter';

const KEY = 'gsk_0123456789abcdef';
const AUTH: AuthRecord = { kind: 'apiKey', key: KEY };
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };
const CONTEXT = { topic: 'Operating systems', domain: 'Computer science', translationTerms: [] };
/** Speech still going on: a segment is open but not ended. */
const OPEN_SEGMENT: LevelPattern = [
  [QUIET, 200],
  [LOUD, 400],
];

/** A manual clock that also notes every delay asked of it. */
class NotingClock extends ManualClock {
  readonly asked: number[] = [];
  override setTimeout(callback: () => void, ms: number): TimerHandle {
    this.asked.push(ms);
    return super.setTimeout(callback, ms);
  }
}

let fake: TranscriptionFake;

beforeEach(async () => {
  fake = await startTranscriptionFake({ keys: [KEY] });
});

afterEach(async () => {
  await fake.stop();
});

async function open(options: ConnectOptions = OPTIONS, clock?: ManualClock, auth: AuthRecord = AUTH) {
  const adapter = createGroqAdapter(nodeEnvironment({ endpoints: { groq: fake.origin }, ...(clock ? { clock } : {}) }));
  const connection = await adapter.connect(auth, options);
  return { connection, seen: collect(connection) };
}

function speak(connection: AsrConnection, pattern: LevelPattern): void {
  for (const frame of framesOf(pattern)) connection.send(frame);
}

describe('groq: connecting and uploading', () => {
  it('uploads each segment as "speech.wav", 16 kHz mono 16-bit, with the bearer key and the fields', async () => {
    const { connection } = await open();
    speak(connection, [[QUIET, 1000], ...ONE_SEGMENT]);
    await fake.waitForUploads(1);
    const [upload] = fake.uploads;
    expect(upload!.headers.authorization).toBe(`Bearer ${KEY}`);
    expect(upload!.fileName).toBe('speech.wav');
    // The 300 ms lead-in, the speech and its quiet tail.
    expect(upload!.wav).toEqual({ sampleRate: 16000, channels: 1, bitsPerSample: 16, samples: 1400 * 16 });
    expect(upload!.fields).toEqual({ model: 'whisper-large-v3-turbo', language: 'en', response_format: 'json' });
    expect(fake.violations).toEqual([]);
  });

  const terms = ['page table', 'TLB', 'x'.repeat(600)];
  it.each<{ model: string; prompt: string | undefined }>([
    { model: 'whisper-large-v3', prompt: 'page table, TLB' },
    { model: 'gpt-4o-transcribe', prompt: 'Computer science. Operating systems. Terms: page table, TLB' },
    // No keyword field here: keyword models read the terms in the prompt.
    { model: 'gpt-live-transcribe', prompt: 'Computer science. Operating systems. Terms: page table, TLB' },
    { model: 'gpt-4o-transcribe-diarize', prompt: undefined },
    { model: 'gpt-realtime-whisper', prompt: undefined },
  ])('$model gets the prompt $prompt', async ({ model, prompt }) => {
    const { connection } = await open({ ...OPTIONS, model, keyterms: terms, context: CONTEXT, extra: { temperature: 0 } });
    speak(connection, ONE_SEGMENT);
    await fake.waitForUploads(1);
    expect(fake.uploads[0]!.fields).toEqual({ model, language: 'en', response_format: 'json', temperature: '0', ...(prompt === undefined ? {} : { prompt }) });
  });

  it('a custom provider of the settings uploads to its base URL', async () => {
    await fake.stop();
    fake = await startTranscriptionFake({ keys: [KEY], basePath: '/v1' });
    const lab = { id: 'lab', name: 'Lab', protocol: 'openai-file', baseUrl: `${fake.baseUrl}/`, model: 'whisper-1' } as const;
    const connection = await adapterFor(nodeEnvironment(), { id: 'lab', customProviders: [lab], model: lab.model }).connect(AUTH, OPTIONS);
    speak(connection, ONE_SEGMENT);
    await fake.waitForUploads(1);
    expect(fake.uploads[0]!.fields['model']).toBe('whisper-1');
  });

  it('fails with "auth" before any traffic when the key is empty', async () => {
    await expect(createGroqAdapter(nodeEnvironment({ endpoints: { groq: fake.origin } })).connect({ kind: 'apiKey', key: '' }, OPTIONS)).rejects.toMatchObject({
      code: 'auth',
    });
  });

  it('declares no partials, and key terms only for models that read a prompt', () => {
    const adapter = createGroqAdapter(nodeEnvironment());
    expect(adapter.capabilities()).toMatchObject({ partials: false, endpointing: true, keyterms: true, keytermLimits: { maxTokens: 200 }, ephemeralToken: false });
    expect(adapter.capabilities('gpt-4o-transcribe-diarize').keyterms).toBe(false);
  });
});

describe('groq: results', () => {
  it('each answer is one final over its segment and an endpoint; silence uploads nothing', async () => {
    const { connection, seen } = await open();
    speak(connection, [[QUIET, 2000]]);
    speak(connection, ONE_SEGMENT);
    await seen.next('endpoint');
    expect(fake.uploads).toHaveLength(1);
    expect(seen.events).toEqual([
      { type: 'final', text: 'Segment 1.', startMs: 1900, endMs: 2600 },
      { type: 'endpoint', tMs: 2600 },
    ]);
    expect(connection.received?.()).toBe(1);
  });

  it('answers are released in the order the segments were spoken', async () => {
    const { connection, seen } = await open();
    fake.script({ status: 200, body: { text: 'First.' }, delayMs: 300 });
    speak(connection, [...ONE_SEGMENT, ...ONE_SEGMENT]);
    await fake.waitForUploads(2);
    expect(connection.drainMs?.()).toBe(10_000);
    expect(connection.committedMs?.()).toBe(0);
    await seen.next('endpoint', 2);
    expect(seen.of('final').map((final) => final.text)).toEqual(['First.', 'Segment 1.']);
    expect(connection.drainMs?.()).toBe(0);
    expect(connection.committedMs?.()).toBe(2600);
  });

  it('a network failure is tried again once, 800 ms later', async () => {
    const clock = new NotingClock();
    const { connection, seen } = await open(OPTIONS, clock);
    fake.script({ drop: true });
    speak(connection, ONE_SEGMENT);
    await expect.poll(() => clock.asked).toContain(800);
    clock.advance(799);
    expect(fake.uploads).toHaveLength(1);
    clock.advance(1);
    await fake.waitForUploads(2);
    expect(await seen.next('final')).toMatchObject({ text: 'Segment 1.' });
    expect(seen.of('error')).toEqual([]);
  });

  it.each<{ name: string; answers: ScriptedAnswer[]; uploads: number; error: { code: string; retryable: boolean } }>([
    { name: 'two network failures', answers: [{ drop: true }, { status: 502 }], uploads: 2, error: { code: 'network', retryable: true } },
    { name: 'a refused key', answers: [{ status: 401, body: { error: { message: 'Invalid API Key' } } }], uploads: 1, error: { code: 'auth', retryable: false } },
    { name: 'a rate limit', answers: [{ status: 429 }], uploads: 1, error: { code: 'quota', retryable: true } },
    { name: 'a bad request', answers: [{ status: 400 }], uploads: 1, error: { code: 'protocol', retryable: false } },
    { name: 'an answer that is not JSON', answers: [{ status: 200, text: '<html>' }], uploads: 1, error: { code: 'protocol', retryable: false } },
    { name: 'an answer whose text is a number', answers: [{ status: 200, body: { text: 42 } }], uploads: 1, error: { code: 'protocol', retryable: false } },
  ])('$name end the connection', async ({ answers, uploads, error }) => {
    const clock = new NotingClock();
    const { connection, seen } = await open(OPTIONS, clock);
    fake.script(...answers);
    speak(connection, ONE_SEGMENT);
    await fake.waitForUploads(1);
    if (uploads > 1) {
      await expect.poll(() => clock.asked).toContain(800);
      clock.advance(800);
      await fake.waitForUploads(uploads);
    }
    expect(await seen.next('error')).toMatchObject(error);
    // Nothing more is taken or reported once it failed.
    speak(connection, ONE_SEGMENT);
    await connection.close();
    expect(fake.uploads).toHaveLength(uploads);
    expect(seen.events).toHaveLength(1);
  });

  it('a service that never answers times out after 20 s, twice, and ends the connection', async () => {
    const clock = new NotingClock();
    const { connection, seen } = await open(OPTIONS, clock);
    fake.script({ hang: true }, { hang: true });
    speak(connection, ONE_SEGMENT);
    await fake.waitForUploads(1);
    clock.advance(20_000);
    await expect.poll(() => clock.asked).toContain(800);
    clock.advance(800);
    await fake.waitForUploads(2);
    clock.advance(20_000);
    expect(await seen.next('error')).toEqual({ type: 'error', code: 'network', retryable: true, message: 'network: timeout' });
  });
});

describe('groq: finalise and close', () => {
  it('finalise uploads an open segment and answers once nothing is pending; with nothing pending at once', async () => {
    const { connection, seen } = await open();
    connection.finalize();
    expect(seen.events).toEqual([{ type: 'finalized' }]);
    speak(connection, OPEN_SEGMENT);
    expect(connection.drainMs?.()).toBe(10_000);
    connection.finalize();
    await seen.next('finalized', 2);
    expect(seen.events.map((event) => event.type)).toEqual(['finalized', 'final', 'endpoint', 'finalized']);
    expect(seen.of('final')[0]).toMatchObject({ startMs: 0, endMs: 600 });
  });

  it('close uploads an open segment and waits for its answer', async () => {
    const { connection, seen } = await open();
    speak(connection, OPEN_SEGMENT);
    await connection.close();
    expect(seen.of('final')).toMatchObject([{ text: 'Segment 1.' }]);
  });

  it('close waits at most 10 s for pending uploads, then drops them', async () => {
    const clock = new ManualClock();
    const { connection, seen } = await open(OPTIONS, clock);
    fake.script({ hang: true });
    speak(connection, OPEN_SEGMENT);
    let closed = false;
    const closing = connection.close().then(() => {
      closed = true;
    });
    await fake.waitForUploads(1);
    clock.advance(9_999);
    await Promise.resolve();
    expect(closed).toBe(false);
    clock.advance(1);
    await closing;
    expect(seen.events).toEqual([]);
  });
});
