// Recognition adapters in a real browser against the real host: the page loads
// its settings through the host, whose asrEndpoints point the providers at local
// fakes; the page's own fetch and WebSocket reach most of them, and the host's
// socket facility carries the request headers of DashScope and Volcengine. The
// probe page is a test entry beside the application's own.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { launchBrowser, withPage, type Browser } from './browser.ts';
import { dashscopeResult, startDashscopeFake } from './fakes/dashscopeFake.ts';
import { assemblyaiTurn, startAssemblyaiFake } from './fakes/assemblyaiFake.ts';
import { deepgramResults, startDeepgramFake } from './fakes/deepgramFake.ts';
import { elevenLabsChunks, elevenLabsCommitted, startElevenLabsFake, type ElevenLabsFake } from './fakes/elevenlabsFake.ts';
import { gladiaTranscript, startGladiaFake } from './fakes/gladiaFake.ts';
import { speechmaticsTranscript, startSpeechmaticsFake } from './fakes/speechmaticsFake.ts';
import { openAiSessionOf, openAiTurnsOf, startOpenAiRealtimeFake } from './fakes/openaiRealtimeFake.ts';
import { sonioxConfigOf, startSonioxFake } from './fakes/sonioxFake.ts';
import { startTranscriptionFake, type TranscriptionFake } from './fakes/transcriptionFake.ts';
import { startTencentFake, tencentResult } from './fakes/tencentFake.ts';
import { clientFrames, startVolcengineFake, volcengineRequestOf, volcengineResponse, volcengineResult } from './fakes/volcengineFake.ts';
import type { FakeConnection, WsFake } from './fakes/wsFake.ts';
import { startHost, type RunningHost } from './host.ts';

const SONIOX_KEY = 'e2e-soniox-key-0123';
const DEEPGRAM_KEY = 'e2e-deepgram-key-4567';
const OPENAI_KEY = 'sk-e2e-openai-key-89ab';
const ELEVENLABS_KEY = 'e2e-elevenlabs-key-cdef';
const GROQ_KEY = 'gsk_e2e-groq-key-0123';
const TENCENT = { appId: '1250000001', secretId: 'AKIDe2etencent0001', secretKey: 'e2e-tencent-secret-89ab' };
const DASHSCOPE_KEY = 'sk-e2e-dashscope-cdef';
const VOLCENGINE_KEY = 'e2e-volcengine-key-0123';
const ASSEMBLYAI_KEY = 'e2e-assemblyai-key-89ab';
const SPEECHMATICS_KEY = 'e2e-speechmatics-key-cdef';
const GLADIA_KEY = 'e2e-gladia-key-0246';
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
  let tencent: WsFake;
  let dashscope: WsFake;
  let volcengine: WsFake;
  const keyed: Record<string, WsFake> = {};

  before(async () => {
    soniox = await startSonioxFake({ keys: [SONIOX_KEY] });
    deepgram = await startDeepgramFake({ keys: [DEEPGRAM_KEY] });
    tencent = await startTencentFake(TENCENT);
    dashscope = await startDashscopeFake({ keys: [DASHSCOPE_KEY] });
    volcengine = await startVolcengineFake({ apiKeys: [VOLCENGINE_KEY] });
    keyed['assemblyai'] = await startAssemblyaiFake({ keys: [ASSEMBLYAI_KEY] });
    keyed['speechmatics'] = await startSpeechmaticsFake({ keys: [SPEECHMATICS_KEY] });
    keyed['gladia'] = await startGladiaFake({ keys: [GLADIA_KEY] });
    openai = await startOpenAiRealtimeFake({ keys: [OPENAI_KEY], transcribe: () => 'Hello from the lecture.' });
    elevenlabs = await startElevenLabsFake({ keys: [ELEVENLABS_KEY] });
    groq = await startTranscriptionFake({ keys: [GROQ_KEY] });
    host = await startHost();
    const origins = Object.fromEntries(Object.entries(keyed).map(([id, fake]) => [id, fake.origin]));
    const asrEndpoints = { soniox: soniox.origin, deepgram: deepgram.origin, tencent: tencent.origin, dashscope: dashscope.origin, volcengine: volcengine.origin, openai: openai.origin, elevenlabs: elevenlabs.origin, groq: groq.origin, ...origins };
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
    await tencent?.stop();
    await dashscope?.stop();
    await volcengine?.stop();
    for (const fake of Object.values(keyed)) await fake.stop();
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

  test('Tencent: a signed address from the page, paced chunks, sentence results and the end', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await openProbe(page, host);
      const connected = page.evaluate((key) => globalThis.vornAsrProbe!.connect('tencent', key, { keyterms: ['TLB'] }), JSON.stringify(TENCENT));
      const server = await tencent.nextConnection();
      assert.equal(await connected, null);
      assert.equal(server.handshake.query.get('hotword_list'), 'TLB|10');

      await page.evaluate((frames) => globalThis.vornAsrProbe!.send(frames), FRAMES);
      await server.waitFor((c) => c.binaries.length === 2, 'two 200 ms chunks');
      server.sendJson(tencentResult({ sliceType: 1, index: 0, start: 0, end: 300, text: 'hello' }));
      server.sendJson(tencentResult({ sliceType: 2, index: 0, start: 0, end: 500, text: 'Hello.', words: [{ word: 'Hello.', start: 0, end: 500 }] }));
      const events = await waitForEvent(page, 'endpoint');
      assert.deepEqual(
        events.map(({ type, text, tMs }) => ({ type, text, tMs })),
        [
          { type: 'partial', text: 'hello', tMs: undefined },
          { type: 'final', text: 'Hello.', tMs: undefined },
          { type: 'endpoint', text: undefined, tMs: 500 },
        ],
      );

      await page.evaluate(() => globalThis.vornAsrProbe!.close());
      assert.deepEqual(server.texts, ['{"type":"end"}']);
      assert.equal(server.binaries.reduce((bytes, chunk) => bytes + chunk.length, 0), FRAMES * 640);
      assert.equal(await server.closed, 1000);
      assert.deepEqual(server.violations, []);
    });
  });

  test('DashScope: the key header through the host socket, the task, results and finish-task', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await openProbe(page, host);
      const connected = page.evaluate((key) => globalThis.vornAsrProbe!.connect('dashscope', key), DASHSCOPE_KEY);
      const server = await dashscope.nextConnection();
      assert.equal(await connected, null);
      assert.equal(server.handshake.headers.authorization, `bearer ${DASHSCOPE_KEY}`);
      assert.equal(server.handshake.path, '/api-ws/v1/inference');

      await page.evaluate((frames) => globalThis.vornAsrProbe!.send(frames), FRAMES);
      await server.waitFor((c) => c.binaries.length === 5, 'five 100 ms chunks');
      assert.ok(server.binaries.every((chunk) => chunk.length === 3200));
      server.sendJson(dashscopeResult({ begin: 0, end: null, text: 'good', sentenceEnd: false }));
      server.sendJson(dashscopeResult({ begin: 0, end: 800, text: 'Good morning.', sentenceEnd: true, words: [{ text: 'Good', begin: 0, end: 300 }, { text: ' morning', begin: 300, end: 800, punctuation: '.' }] }));
      const events = await waitForEvent(page, 'endpoint');
      assert.deepEqual(
        events.map(({ type, text, tMs }) => ({ type, text, tMs })),
        [
          { type: 'partial', text: 'good', tMs: undefined },
          { type: 'final', text: 'Good morning.', tMs: undefined },
          { type: 'endpoint', text: undefined, tMs: 800 },
        ],
      );

      const final = await page.evaluate(() => globalThis.vornAsrProbe!.close());
      assert.deepEqual(JSON.parse(server.texts[1]!).header.action, 'finish-task');
      assert.equal(await server.closed, 1000);
      assert.ok(!final.some((event) => event.type === 'error' || event.type === 'closed'));
      assert.deepEqual(server.violations, []);
    });
  });

  test('Volcengine: key headers through the host socket, binary frames both ways, gzip results and the last packet', async (t) => {
    await withPage(browser, t.name, async (page) => {
      await openProbe(page, host);
      const connected = page.evaluate((key) => globalThis.vornAsrProbe!.connect('volcengine', key, { keyterms: ['TLB'] }), VOLCENGINE_KEY);
      const server = await volcengine.nextConnection();
      assert.equal(await connected, null);
      assert.equal(server.handshake.headers['x-api-key'], VOLCENGINE_KEY);
      assert.equal(server.handshake.headers['x-api-resource-id'], 'volc.seedasr.sauc.duration');
      await server.waitFor((c) => c.binaries.length === 1, 'the full request');
      const request = volcengineRequestOf(server)!['request'] as { corpus: { context: string } };
      assert.deepEqual(JSON.parse(request.corpus.context), { hotwords: [{ word: 'TLB' }] });

      await page.evaluate((frames) => globalThis.vornAsrProbe!.send(frames), FRAMES);
      await server.waitFor((c) => c.binaries.length === 3, 'two 200 ms audio frames');
      server.sendRaw(volcengineResponse(volcengineResult([{ text: 'page', start: 0, end: 300, definite: false }]), { sequence: 2 }));
      server.sendRaw(volcengineResponse(volcengineResult([{ text: 'Page tables.', start: 0, end: 900, definite: true, words: [{ text: 'Page', start: 0, end: 400 }, { text: 'tables.', start: 400, end: 900 }] }]), { sequence: 3 }));
      const events = await waitForEvent(page, 'endpoint');
      assert.deepEqual(
        events.map(({ type, text, tMs }) => ({ type, text, tMs })),
        [
          { type: 'partial', text: 'page', tMs: undefined },
          { type: 'final', text: 'Page tables.', tMs: undefined },
          { type: 'endpoint', text: undefined, tMs: 900 },
          { type: 'partial', text: '', tMs: undefined },
        ],
      );

      await page.evaluate(() => globalThis.vornAsrProbe!.close());
      const frames = clientFrames(server);
      assert.deepEqual(frames.slice(1).map((frame) => [frame.messageType, frame.flags, frame.payload.length]), [
        [2, 0, 6400],
        [2, 0, 6400],
        [2, 0, 3200],
        [2, 2, 0],
      ]);
      assert.equal(await server.closed, 1000);
      assert.deepEqual(server.violations, []);
    });
  });

  // Providers whose own key first buys a session over HTTP: the page's request crosses origins to the service.
  const HTTP_FIRST: ReadonlyArray<{ provider: string; key: string; reply: (server: FakeConnection) => void; end: string }> = [
    {
      provider: 'assemblyai',
      key: ASSEMBLYAI_KEY,
      reply: (server) =>
        server.sendJson(assemblyaiTurn({ order: 0, transcript: 'Hello world.', endOfTurn: true, formatted: true, words: [{ text: 'Hello', start: 0, end: 300 }, { text: 'world.', start: 300, end: 500 }] })),
      end: '{"type":"Terminate"}',
    },
    {
      provider: 'speechmatics',
      key: SPEECHMATICS_KEY,
      reply: (server) => {
        server.sendJson(speechmaticsTranscript([{ content: 'Hello', start: 0, end: 0.3 }, { content: 'world', start: 0.3, end: 0.5 }, { content: '.', start: 0.5, end: 0.5, type: 'punctuation' }]));
        server.sendJson({ message: 'EndOfUtterance', format: '2.9', metadata: { start_time: 0.5, end_time: 1.2 } });
      },
      end: `{"message":"EndOfStream","last_seq_no":${FRAMES}}`,
    },
    {
      provider: 'gladia',
      key: GLADIA_KEY,
      reply: (server) => server.sendJson(gladiaTranscript({ text: 'Hello world.', start: 0, end: 0.5, isFinal: true, words: [{ word: 'Hello', start: 0, end: 0.3 }, { word: ' world.', start: 0.3, end: 0.5 }] })),
      end: '{"type":"stop_recording"}',
    },
  ];

  for (const { provider, key, reply, end } of HTTP_FIRST) {
    test(`${provider}: the session request, audio, a final with its endpoint, and the end`, async (t) => {
      await withPage(browser, t.name, async (page) => {
        const fake = keyed[provider]!;
        await openProbe(page, host);
        const connected = page.evaluate(([id, secret]) => globalThis.vornAsrProbe!.connect(id!, secret!), [provider, key]);
        const server = await fake.nextConnection();
        assert.equal(await connected, null);
        assert.equal(fake.requests.length, 1);
        assert.ok(!server.handshake.query.toString().includes(key));

        await page.evaluate((frames) => globalThis.vornAsrProbe!.send(frames), FRAMES);
        await server.waitFor((c) => c.binaries.reduce((bytes, chunk) => bytes + chunk.length, 0) === FRAMES * 640, 'every frame');

        reply(server);
        const events = await waitForEvent(page, 'endpoint');
        assert.deepEqual(
          events.filter((event) => event.type !== 'partial').map(({ type, text, tMs }) => ({ type, text, tMs })),
          [
            { type: 'final', text: 'Hello world.', tMs: undefined },
            { type: 'endpoint', text: undefined, tMs: 500 },
          ],
        );

        const final = await page.evaluate(() => globalThis.vornAsrProbe!.close());
        assert.equal(server.texts[server.texts.length - 1], end);
        assert.equal(await server.closed, 1000);
        assert.ok(!final.some((event) => event.type === 'error' || event.type === 'closed'));
        assert.deepEqual(server.violations, []);
      });
    });
  }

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
