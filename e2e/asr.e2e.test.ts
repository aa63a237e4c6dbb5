// Recognition adapters in a real browser against the real host: the page loads
// its settings through the host, whose asrEndpoints point the providers at
// local fakes; the page's own WebSocket reaches them and the events arrive in
// the page. The probe page is a test entry beside the application's own.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { launchBrowser, withPage, type Browser } from './browser.ts';
import { deepgramResults, startDeepgramFake } from './fakes/deepgramFake.ts';
import { elevenLabsChunks, elevenLabsCommitted, startElevenLabsFake, type ElevenLabsFake } from './fakes/elevenlabsFake.ts';
import { openAiSessionOf, openAiTurnsOf, startOpenAiRealtimeFake } from './fakes/openaiRealtimeFake.ts';
import { sonioxConfigOf, startSonioxFake } from './fakes/sonioxFake.ts';
import { startTranscriptionFake, type TranscriptionFake } from './fakes/transcriptionFake.ts';
import type { WsFake } from './fakes/wsFake.ts';
import { startHost, type RunningHost } from './host.ts';

const SONIOX_KEY = 'e2e-soniox-key-0123';
const DEEPGRAM_KEY = 'e2e-deepgram-key-4567';
const OPENAI_KEY = 'sk-e2e-openai-key-89ab';
const ELEVENLABS_KEY = 'e2e-elevenlabs-key-cdef';
const GROQ_KEY = 'gsk_e2e-groq-key-0123';
const FRAMES = 25;

interface ProbeEvent {
  readonly type: string;
  readonly text?: string;
  readonly speaker?: string;
  readonly refStartMs?: number;
  readonly tMs?: number;
  readonly reason?: string;
}

interface Probe {
  connect(provider: string, key: string, options?: Record<string, unknown>): Promise<string | null>;
  send(frames: number): void;
  finalize(): void;
  events(): ProbeEvent[];
  close(): Promise<ProbeEvent[]>;
}

declare global {
  var vornAsrProbe: Probe | undefined;
}

async function openProbe(page: Page, host: RunningHost): Promise<void> {
  await page.goto(`${host.origin}/asr-probe.html#t=${host.token}`);
  await page.waitForFunction(() => globalThis.vornAsrProbe !== undefined);
}

async function waitForEvent(page: Page, type: string): Promise<ProbeEvent[]> {
  await page.waitForFunction((wanted) => globalThis.vornAsrProbe!.events().some((event) => event.type === wanted), type, { timeout: 10_000 });
  return page.evaluate(() => globalThis.vornAsrProbe!.events());
}

describe('recognition adapters in the page reach their services through asrEndpoints', () => {
  let host: RunningHost;
  let browser: Browser;
  let soniox: WsFake;
  let deepgram: WsFake;
  let openai: WsFake;
  let elevenlabs: ElevenLabsFake;
  let groq: TranscriptionFake;

  before(async () => {
    soniox = await startSonioxFake({ keys: [SONIOX_KEY] });
    deepgram = await startDeepgramFake({ keys: [DEEPGRAM_KEY] });
    openai = await startOpenAiRealtimeFake({ keys: [OPENAI_KEY], transcribe: () => 'Hello from the lecture.' });
    elevenlabs = await startElevenLabsFake({ keys: [ELEVENLABS_KEY] });
    groq = await startTranscriptionFake({ keys: [GROQ_KEY] });
    host = await startHost();
    const asrEndpoints = { soniox: soniox.origin, deepgram: deepgram.origin, openai: openai.origin, elevenlabs: elevenlabs.origin, groq: groq.origin };
    const settings = { schema: 1, asrEndpoints };
    writeFileSync(join(host.dataDir, 'settings.json'), `${JSON.stringify(settings, null, 2)}\n`);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    await soniox?.stop();
    await deepgram?.stop();
    await openai?.stop();
    await elevenlabs?.stop();
    await groq?.stop();
  });

  test('Soniox: configuration, audio, tokens, translation, finalise and end', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await openProbe(page, host);
      const connected = page.evaluate((key) => globalThis.vornAsrProbe!.connect('soniox', key, { speakers: true, targetLanguage: 'zh' }), SONIOX_KEY);
      const server = await soniox.nextConnection();
      assert.equal(await connected, null);
      assert.deepEqual(server.handshake.protocols, ['soniox-api-key', SONIOX_KEY]);
      await server.waitFor((c) => c.texts.length === 1, 'the configuration');
      assert.equal(sonioxConfigOf(server)?.['enable_speaker_diarization'], true);
      assert.deepEqual(sonioxConfigOf(server)?.['translation'], { type: 'one_way', target_language: 'zh' });

      await page.evaluate((frames) => globalThis.vornAsrProbe!.send(frames), FRAMES);
      await server.waitFor((c) => c.binaries.length === FRAMES, 'every frame');
      assert.ok(server.binaries.every((frame) => frame.length === 640));

      server.sendJson({
        tokens: [
          { text: ' Hello', start_ms: 0, end_ms: 300, is_final: true, speaker: '1', language: 'en', translation_status: 'original' },
          { text: ' world.', start_ms: 300, end_ms: 500, is_final: true, speaker: '1', language: 'en', translation_status: 'original' },
          { text: '<end>', is_final: true },
        ],
        final_audio_proc_ms: 500,
      });
      server.sendJson({ tokens: [{ text: '你好世界。', is_final: true, translation_status: 'translation' }] });
      const events = await waitForEvent(page, 'translation');
      assert.deepEqual(
        events.filter((event) => event.type !== 'partial').map(({ type, text, speaker, tMs, refStartMs }) => ({ type, text, speaker, tMs, refStartMs })),
        [
          { type: 'final', text: 'Hello world.', speaker: '1', tMs: undefined, refStartMs: undefined },
          { type: 'endpoint', text: undefined, speaker: undefined, tMs: 500, refStartMs: undefined },
          { type: 'translation', text: '你好世界。', speaker: undefined, tMs: undefined, refStartMs: 0 },
        ],
      );

      await page.evaluate(() => globalThis.vornAsrProbe!.finalize());
      await waitForEvent(page, 'finalized');
      const final = await page.evaluate(() => globalThis.vornAsrProbe!.close());
      assert.deepEqual(server.texts.slice(1), ['{"type":"finalize"}', '']);
      assert.equal(await server.closed, 1000);
      assert.ok(!final.some((event) => event.type === 'error' || event.type === 'closed'));
      assert.deepEqual(server.violations, []);
    });
  });

  test('Deepgram: query, audio, results by speaker, utterance end and close', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await openProbe(page, host);
      const connected = page.evaluate((key) => globalThis.vornAsrProbe!.connect('deepgram', key, { speakers: true, keyterms: ['TLB'] }), DEEPGRAM_KEY);
      const server = await deepgram.nextConnection();
      assert.equal(await connected, null);
      assert.deepEqual(server.handshake.protocols, ['token', DEEPGRAM_KEY]);
      assert.equal(server.handshake.query.get('diarize'), 'true');
      assert.deepEqual(server.handshake.query.getAll('keyterm'), ['TLB']);

      await page.evaluate((frames) => globalThis.vornAsrProbe!.send(frames), FRAMES);
      await server.waitFor((c) => c.binaries.length === FRAMES, 'every frame');

      server.sendJson(deepgramResults({ start: 0, duration: 0.5, transcript: 'good morning' }));
      server.sendJson(
        deepgramResults({
          start: 0,
          duration: 1.5,
          transcript: 'Good morning. Hi.',
          isFinal: true,
          words: [
            { word: 'Good', start: 0.1, end: 0.4, speaker: 0 },
            { word: 'morning.', start: 0.4, end: 0.8, speaker: 0 },
            { word: 'Hi.', start: 1.0, end: 1.3, speaker: 1 },
          ],
        }),
      );
      server.sendJson({ type: 'UtteranceEnd', channel: [0, 1], last_word_end: 1.3 });
      const events = await waitForEvent(page, 'endpoint');
      assert.deepEqual(
        events.map(({ type, text, speaker, tMs }) => ({ type, text, speaker, tMs })),
        [
          { type: 'partial', text: 'good morning', speaker: undefined, tMs: undefined },
          { type: 'final', text: 'Good morning.', speaker: '0', tMs: undefined },
          { type: 'final', text: 'Hi.', speaker: '1', tMs: undefined },
          { type: 'endpoint', text: undefined, speaker: undefined, tMs: 1300 },
        ],
      );

      await page.evaluate(() => globalThis.vornAsrProbe!.close());
      assert.deepEqual(server.texts, ['{"type":"CloseStream"}']);
      assert.equal(await server.closed, 1000);
      assert.deepEqual(server.violations, []);
    });
  });

  test('OpenAI realtime: key as a subprotocol, speech at 24 kHz, a committed turn, finalise and end', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await openProbe(page, host);
      const connected = page.evaluate((key) => globalThis.vornAsrProbe!.connect('openai', key, { keyterms: ['TLB'] }), OPENAI_KEY);
      const server = await openai.nextConnection();
      assert.equal(await connected, null);
      assert.deepEqual(server.handshake.protocols, ['realtime', `openai-insecure-api-key.${OPENAI_KEY}`]);
      await server.waitFor((c) => openAiSessionOf(c) !== null, 'session.update');

      // The tone is speech to the local segmenter; finalising commits the open segment.
      await page.evaluate((frames) => globalThis.vornAsrProbe!.send(frames), FRAMES);
      await page.evaluate(() => globalThis.vornAsrProbe!.finalize());
      const events = await waitForEvent(page, 'finalized');
      assert.equal(openAiTurnsOf(server)[0]?.audio.length, 2 * Math.ceil(1.5 * (FRAMES * 320 - 1)));
      assert.deepEqual(
        events.filter((event) => event.type !== 'partial').map(({ type, text, tMs }) => ({ type, text, tMs })),
        [
          { type: 'final', text: 'Hello from the lecture.', tMs: undefined },
          { type: 'endpoint', text: undefined, tMs: FRAMES * 20 },
          { type: 'finalized', text: undefined, tMs: undefined },
        ],
      );

      await page.evaluate(() => globalThis.vornAsrProbe!.close());
      assert.equal(await server.closed, 1000);
      assert.equal(server.texts.at(-1), '{"type":"input_audio_buffer.clear"}');
      assert.deepEqual(server.violations, []);
    });
  });

  test('ElevenLabs: a single-use token bought across origins, base64 chunks, a timed commit and the end', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await openProbe(page, host);
      const connected = page.evaluate((key) => globalThis.vornAsrProbe!.connect('elevenlabs', key), ELEVENLABS_KEY);
      const server = await elevenlabs.nextConnection();
      assert.equal(await connected, null);
      assert.equal(server.handshake.query.get('token'), elevenlabs.issued[0]);

      await page.evaluate((frames) => globalThis.vornAsrProbe!.send(frames), FRAMES);
      await server.waitFor((c) => c.texts.length === FRAMES, 'every frame');
      assert.ok(elevenLabsChunks(server).every((chunk) => chunk?.bytes.length === 640 && !chunk.commit));

      server.sendJson({ message_type: 'partial_transcript', text: 'good morning' });
      server.sendJson(elevenLabsCommitted('Good morning。', [['Good', 0.1, 0.3], ['morning。', 0.3, 0.45]]));
      const events = await waitForEvent(page, 'endpoint');
      assert.deepEqual(
        events.map(({ type, text, tMs }) => ({ type, text, tMs })),
        [
          { type: 'partial', text: 'good morning', tMs: undefined },
          { type: 'final', text: 'Good morning.', tMs: undefined },
          { type: 'endpoint', text: undefined, tMs: 450 },
        ],
      );

      await page.evaluate(() => globalThis.vornAsrProbe!.close());
      assert.equal(elevenLabsChunks(server).at(-1)?.commit, true);
      assert.equal(await server.closed, 1000);
      assert.deepEqual(server.violations, []);
    });
  });

  test('Groq: the open segment uploaded as a WAV file on finalise, its answer as a final', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await openProbe(page, host);
      assert.equal(await page.evaluate((key) => globalThis.vornAsrProbe!.connect('groq', key), GROQ_KEY), null);
      await page.evaluate((frames) => globalThis.vornAsrProbe!.send(frames), FRAMES);
      await page.evaluate(() => globalThis.vornAsrProbe!.finalize());
      const events = await waitForEvent(page, 'finalized');
      assert.deepEqual(
        events.map(({ type, text, tMs }) => ({ type, text, tMs })),
        [
          { type: 'final', text: 'Segment 1.', tMs: undefined },
          { type: 'endpoint', text: undefined, tMs: FRAMES * 20 },
          { type: 'finalized', text: undefined, tMs: undefined },
        ],
      );
      const [upload] = groq.uploads;
      assert.equal(upload?.headers.authorization, `Bearer ${GROQ_KEY}`);
      assert.deepEqual(upload?.wav, { sampleRate: 16000, channels: 1, bitsPerSample: 16, samples: FRAMES * 320 });
      assert.deepEqual(upload?.fields, { model: 'whisper-large-v3-turbo', language: 'en', response_format: 'json' });
      await page.evaluate(() => globalThis.vornAsrProbe!.close());
      assert.deepEqual(groq.violations, []);
    });
  });

  test('a key the service refuses fails the connect; neither the error nor the console quotes it', async () => {
    // Not through withPage: the browser itself logs the refused handshake, which is expected here.
    const page = await browser.context.newPage();
    const console: string[] = [];
    page.on('console', (message) => console.push(message.text()));
    try {
      await openProbe(page, host);
      const message = await page.evaluate(() => globalThis.vornAsrProbe!.connect('deepgram', 'not-the-key-0000'));
      assert.equal(message, 'network: connect');
      assert.equal(deepgram.refused.length, 1);
      assert.ok(console.every((line) => !line.includes('not-the-key-0000')), console.join('\n'));
    } finally {
      await page.close();
    }
  });

  test('a key that cannot travel as a subprotocol fails with "auth" before the page opens a socket', async (t) => {
    // The page's WebSocket would throw on it; the adapter refuses it first, as an unusable key.
    await withPage(browser, t.name, async (page) => {
      await openProbe(page, host);
      const handshakes = soniox.connections.length + soniox.refused.length;
      const message = await page.evaluate(() => globalThis.vornAsrProbe!.connect('soniox', 'temp:WYJ67RBEFUWQ'));
      assert.equal(message, 'auth: credential not usable as a subprotocol');
      assert.equal(soniox.connections.length + soniox.refused.length, handshakes);
    });
  });
});
