import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { gladiaTranscript, startGladiaFake, type GladiaFake, type GladiaFakeOptions } from '../../../../../e2e/fakes/gladiaFake.js';
import type { FakeConnection, HttpAnswer } from '../../../../../e2e/fakes/wsFake.js';
import type { AuthRecord, ConnectOptions } from '../../adapter';
import { ManualClock } from '../../testing/manualClock';
import { collect, pcmFrame } from '../../testing/collect';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { createGladiaAdapter } from './gladiaAdapter';
import { contextText } from './gladiaSetup';

const KEY = 'gladia-key-0123456789';
const AUTH: AuthRecord = { kind: 'apiKey', key: KEY };
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };

let fake: GladiaFake;

beforeEach(async () => {
  fake = await startGladiaFake({ keys: [KEY] });
});

afterEach(async () => {
  await fake.stop();
});

async function restart(options: Omit<GladiaFakeOptions, 'keys'>) {
  await fake.stop();
  fake = await startGladiaFake({ keys: [KEY], ...options });
}

function adapter(clock?: ManualClock) {
  return createGladiaAdapter(nodeEnvironment({ endpoints: { gladia: fake.origin }, ...(clock ? { clock } : {}) }));
}

async function open(options: ConnectOptions = OPTIONS, auth: AuthRecord = AUTH, clock?: ManualClock) {
  const connection = await adapter(clock).connect(auth, options);
  const server = await fake.nextConnection();
  return { connection, server, seen: collect(connection) };
}

function setupOf(): Record<string, unknown> {
  return JSON.parse(fake.requests[fake.requests.length - 1]!.body) as Record<string, unknown>;
}

describe('gladia: connecting', () => {
  it('sets the session up with the key in "x-gladia-key" and streams to the address it answers', async () => {
    const { server } = await open();
    expect(fake.requests).toHaveLength(1);
    expect(fake.requests[0]).toMatchObject({ method: 'POST', path: '/v2/live' });
    expect(fake.requests[0]!.headers['x-gladia-key']).toBe(KEY);
    expect(server.handshake.path).toBe('/v2/live');
    expect(server.handshake.query.get('token')).toBe('gl-session-1');
    expect(server.handshake.query.toString()).not.toContain(KEY);
  });

  it('takes a gateway-issued session address as it is', async () => {
    const { server } = await open(OPTIONS, { kind: 'token', token: fake.openSession(), expiresAt: Date.now() + 60_000 });
    expect(fake.requests).toEqual([]);
    expect(server.handshake.query.get('token')).toBe('gl-session-1');
  });

  it('fails with "auth" before any traffic when the key is empty', async () => {
    await expect(adapter().connect({ kind: 'apiKey', key: '' }, OPTIONS)).rejects.toMatchObject({ code: 'auth' });
    expect(fake.requests.length + fake.connections.length).toBe(0);
  });

  it.each<{ name: string; answer?: HttpAnswer; expected: object }>([
    { name: 'a refused key', expected: { code: 'auth', retryable: false } },
    { name: 'a refused set-up', answer: { status: 422, json: { message: 'bad' } }, expected: { code: 'protocol', retryable: false } },
    { name: 'a rate limit', answer: { status: 429, json: {} }, expected: { code: 'quota', retryable: true } },
    { name: 'a server failure', answer: { status: 502, text: 'bad gateway' }, expected: { code: 'network', retryable: true } },
    { name: 'an answer without an address', answer: { status: 201, json: { id: 'x' } }, expected: { code: 'protocol' } },
    { name: 'a plain address on the network', answer: { status: 201, json: { url: 'ws://api.example.org/v2/live?token=t' } }, expected: { code: 'protocol' } },
    { name: 'an address that is not a socket', answer: { status: 201, json: { url: 'https://api.gladia.io/v2/live?token=t' } }, expected: { code: 'protocol' } },
    { name: 'an address with credentials', answer: { status: 201, json: { url: 'wss://user:pw@api.gladia.io/v2/live' } }, expected: { code: 'protocol' } },
  ])('a set-up meeting $name fails the connect without quoting secrets', async ({ answer, expected }) => {
    await fake.stop();
    fake = await startGladiaFake({ keys: [], ...(answer === undefined ? {} : { initAnswer: answer }) });
    const failure = await adapter().connect(AUTH, OPTIONS).catch((error: unknown) => error);
    expect(failure).toMatchObject(expected);
    expect((failure as Error).message).not.toMatch(new RegExp(`${KEY}|token=`));
    expect(fake.connections).toHaveLength(0);
  });

  it('sends the set-up: audio, model, language, endpointing, vocabulary, translation with context, messages, extra', async () => {
    await open({
      ...OPTIONS,
      targetLanguage: 'zh',
      keyterms: ['page table', 'x'.repeat(101), 'TLB'],
      context: { topic: 'Virtual memory', domain: 'Operating systems', translationTerms: [{ source: 'page fault', target: '缺页' }] },
      extra: { custom_metadata: { lecture: 1 } },
    });
    expect(setupOf()).toEqual({
      encoding: 'wav/pcm',
      sample_rate: 16000,
      bit_depth: 16,
      channels: 1,
      model: 'solaria-1',
      language_config: { languages: ['en'], code_switching: false },
      endpointing: 0.7,
      maximum_duration_without_endpointing: 15,
      realtime_processing: {
        custom_vocabulary: true,
        custom_vocabulary_config: { vocabulary: ['page table', 'TLB'] },
        translation: true,
        translation_config: {
          target_languages: ['zh'],
          model: 'enhanced',
          match_original_utterances: true,
          context_adaptation: true,
          context: 'Operating systems — Virtual memory\nGlossary (use these Chinese translations):\npage fault = 缺页',
        },
      },
      messages_config: {
        receive_partial_transcripts: true,
        receive_final_transcripts: true,
        receive_speech_events: false,
        receive_pre_processing_events: false,
        receive_realtime_processing_events: true,
        receive_post_processing_events: false,
        receive_acknowledgments: false,
        receive_errors: true,
        receive_lifecycle_events: true,
      },
      custom_metadata: { lecture: 1 },
    });
    await open();
    expect(setupOf()['realtime_processing']).toEqual({});
  });

  it.each<{ name: string; context: Parameters<typeof contextText>[0]; expected: string }>([
    { name: 'topic only', context: { topic: 'Graphs', translationTerms: [] }, expected: 'Graphs' },
    { name: 'a glossary without topic', context: { topic: ' ', translationTerms: [{ source: 'edge', target: '边' }] }, expected: 'Glossary (use these Chinese translations):\nedge = 边' },
    {
      name: 'glossary lines only while within 2000 characters',
      context: { topic: 't'.repeat(1900), translationTerms: [{ source: 'a', target: 'b' }, { source: 'c'.repeat(200), target: 'd' }, { source: 'e', target: 'f' }] },
      expected: `${'t'.repeat(1900)}\nGlossary (use these Chinese translations):\na = b`,
    },
    { name: 'no room for any glossary line', context: { topic: 't'.repeat(2500), translationTerms: [{ source: 'a', target: 'b' }] }, expected: 't'.repeat(2000) },
  ])('context text: $name', ({ context, expected }) => {
    expect(contextText(context)).toBe(expected);
  });
});

describe('gladia: the stream', () => {
  it('sends each frame as binary PCM', async () => {
    const { connection, server } = await open();
    connection.send(pcmFrame(3));
    await server.waitFor((c) => c.binaries.length === 1, 'a frame');
    expect(server.binaries[0]).toHaveLength(640);
    expect(server.violations).toEqual([]);
  });

  it('transcripts become partials, then a final with words and language and an endpoint; translations refer to the utterance start', async () => {
    const { server, seen } = await open({ ...OPTIONS, targetLanguage: 'zh' });
    server.sendJson(gladiaTranscript({ text: ' the ker', start: 0.1, end: 0.5 }));
    const words = [
      { word: ' The', start: 0.1, end: 0.3 },
      { word: ' kernel.', start: 0.3, end: 0.7 },
    ];
    server.sendJson(gladiaTranscript({ text: ' The kernel.', start: 0.1, end: 0.7, words, isFinal: true }));
    const utterance = (gladiaTranscript({ text: 'The kernel.', start: 0.1, end: 0.7, words })['data'] as { utterance: object }).utterance;
    server.sendJson({
      type: 'translation',
      error: null,
      data: { utterance_id: '00-00000001', utterance, original_language: 'en', target_language: 'zh', translated_utterance: { ...utterance, text: ' 内核。', language: 'zh' } },
    });
    server.sendJson({ type: 'translation', error: { message: 'translation failed' }, data: null });
    server.sendJson({ type: 'speech_start', data: { time: 1, channel: 0 } });
    server.sendJson(gladiaTranscript({ text: '', start: 1, end: 1, isFinal: true }));
    server.sendJson(gladiaTranscript({ text: 'sentinel', start: 2, end: 2.1 }));
    await seen.next('partial', 2);
    expect(seen.events).toEqual([
      { type: 'partial', text: 'the ker', startMs: 100, endMs: 500, language: 'en' },
      {
        type: 'final',
        text: 'The kernel.',
        startMs: 100,
        endMs: 700,
        language: 'en',
        words: [
          { text: 'The', startMs: 100, endMs: 300, confidence: 0.8 },
          { text: 'kernel.', startMs: 300, endMs: 700, confidence: 0.8 },
        ],
      },
      { type: 'endpoint', tMs: 700 },
      { type: 'translation', text: '内核。', refStartMs: 100, final: true },
      { type: 'partial', text: 'sentinel', startMs: 2000, endMs: 2100, language: 'en' },
    ]);
  });

  it('finalise sends nothing: the service has no such request', async () => {
    const { connection, server } = await open();
    connection.finalize();
    await connection.close();
    expect(server.texts).toEqual(['{"type":"stop_recording"}']);
  });

  it.each(['post_final_transcript', 'post_transcript', 'end_session'])('close sends stop_recording and is done at "%s"', async (type) => {
    await restart({ finishOnEnd: false });
    const { connection, server, seen } = await open();
    const closing = connection.close();
    await server.waitFor((c) => c.texts.length === 1, 'stop_recording');
    server.sendJson({ type, session_id: 'fake-session', created_at: new Date(0).toISOString(), data: {} });
    await closing;
    expect(await server.closed).toBe(1000);
    expect(seen.events).toEqual([]);
  });

  it('close gives up after 3 s when the service never finishes', async () => {
    await restart({ finishOnEnd: false });
    const clock = new ManualClock();
    const { connection, server } = await open(OPTIONS, AUTH, clock);
    let closed = false;
    const closing = connection.close().then(() => {
      closed = true;
    });
    await server.waitFor((c) => c.texts.length === 1, 'stop_recording');
    clock.advance(2999);
    await Promise.resolve();
    expect(closed).toBe(false);
    clock.advance(1);
    await closing;
    expect(await server.closed).toBe(1000);
  });
});

describe('gladia: errors and hostile input', () => {
  it.each([1000, 1011, 4001, 4408])('a close with %i is reported as closed', async (code) => {
    const { server, seen } = await open();
    server.close(code);
    expect(await seen.next('closed')).toEqual({ type: 'closed', reason: `code=${code}` });
  });

  const transcript = gladiaTranscript({ text: 'a', start: 0, end: 0.5, words: [{ word: 'a', start: 0, end: 0.5 }], isFinal: true });
  const data = transcript['data'] as { utterance: Record<string, unknown> };
  const withUtterance = (fields: Record<string, unknown>) => ({ ...transcript, data: { ...data, utterance: { ...data.utterance, ...fields } } });
  it.each<{ name: string; message: unknown }>([
    { name: 'no type', message: { data: {} } },
    { name: 'no data', message: { type: 'transcript' } },
    { name: 'is_final as a string', message: { ...transcript, data: { ...data, is_final: 'true' } } },
    { name: 'an utterance ending before it starts', message: withUtterance({ start: 2, end: 1 }) },
    { name: 'a start as a string', message: withUtterance({ start: '0' }) },
    { name: 'a negative time', message: withUtterance({ start: -1 }) },
    { name: 'text as a number', message: withUtterance({ text: 5 }) },
    { name: 'words not a list', message: withUtterance({ words: 'a' }) },
    { name: 'a word going backwards', message: withUtterance({ words: [{ word: 'a', start: 0.4, end: 0.2 }] }) },
    { name: 'a translation without its utterance', message: { type: 'translation', error: null, data: { translated_utterance: data.utterance } } },
  ])('$name fails the connection with "protocol"', async ({ message }) => {
    const { server, seen } = await open();
    server.sendJson(message);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol', retryable: false });
    expect(await server.closed).toBe(1000);
  });

  it.each<{ name: string; send: (server: FakeConnection) => void }>([
    { name: 'text that is not JSON', send: (server) => server.sendRaw('transcript') },
    { name: 'binary garbage', send: (server) => server.sendRaw(Buffer.from([1, 2, 3])) },
  ])('$name fails the connection with "protocol" and nothing after it is read', async ({ send }) => {
    const { server, seen } = await open();
    send(server);
    server.sendJson(gladiaTranscript({ text: 'after', start: 0, end: 0.2 }));
    expect(await seen.next('error')).toMatchObject({ code: 'protocol' });
    await server.closed;
    expect(seen.events.map((event) => event.type)).toEqual(['error']);
  });
});
