import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { elevenLabsChunks, elevenLabsCommitted, startElevenLabsFake, type ElevenLabsFake } from '../../../../../e2e/fakes/elevenlabsFake.js';
import type { FakeConnection } from '../../../../../e2e/fakes/wsFake.js';
import type { AuthRecord, ConnectOptions } from '../../adapter';
import { collect, pcmFrame } from '../../testing/collect';
import { ManualClock } from '../../testing/manualClock';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { createElevenLabsAdapter } from './elevenlabsAdapter';
import { asciiPunctuationAfterLatin } from './latinPunctuation';

const KEY = 'xi-0123456789abcdef';
const GATEWAY_TOKEN = 'gateway-single-use-token';
const AUTH: AuthRecord = { kind: 'apiKey', key: KEY };
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };

let fake: ElevenLabsFake;

beforeEach(async () => {
  fake = await startElevenLabsFake({ keys: [KEY], tokens: [GATEWAY_TOKEN] });
});

afterEach(async () => {
  await fake.stop();
});

async function open(options: ConnectOptions = OPTIONS, auth: AuthRecord = AUTH, clock?: ManualClock) {
  const adapter = createElevenLabsAdapter(nodeEnvironment({ endpoints: { elevenlabs: fake.origin }, ...(clock ? { clock } : {}) }));
  const connection = await adapter.connect(auth, options);
  const server = await fake.nextConnection();
  return { connection, server, seen: collect(connection) };
}

/** Sends `count` frames of 20 ms and waits until the fake has them. */
async function sendFrames(connection: { send(samples: Int16Array): void }, server: FakeConnection, count: number) {
  const before = server.texts.length;
  for (let i = 0; i < count; i += 1) connection.send(pcmFrame(i));
  await server.waitFor((c) => c.texts.length === before + count, 'the frames');
}

describe('elevenlabs: connecting', () => {
  it('buys a single-use token with the key; the key never reaches the socket', async () => {
    const { server } = await open();
    expect(fake.tokenRequests).toEqual([{ method: 'POST', key: KEY }]);
    expect(server.handshake.query.get('token')).toBe(fake.issued[0]);
    expect(server.handshake.protocols).toEqual([]);
    expect(JSON.stringify(server.handshake)).not.toContain(KEY);
    expect(server.violations).toEqual([]);
  });

  it('a gateway token goes as it is to the address it was issued for', async () => {
    const adapter = createElevenLabsAdapter(nodeEnvironment({ endpoints: { elevenlabs: 'ws://127.0.0.1:9' } }));
    await adapter.connect({ kind: 'token', token: GATEWAY_TOKEN, expiresAt: Date.now() + 60_000, wsUrl: `${fake.origin}/v1/speech-to-text/realtime` }, OPTIONS);
    const server = await fake.nextConnection();
    expect(fake.tokenRequests).toEqual([]);
    expect(server.handshake.query.get('token')).toBe(GATEWAY_TOKEN);
    expect(server.handshake.query.get('model_id')).toBe('scribe_v2_realtime');
    expect(server.violations).toEqual([]);
  });

  it.each<{ name: string; auth: AuthRecord; code: string; retryable: boolean }>([
    { name: 'an empty key fails before any traffic', auth: { kind: 'apiKey', key: '' }, code: 'auth', retryable: false },
    { name: 'a key the token endpoint refuses', auth: { kind: 'apiKey', key: 'xi-wrong' }, code: 'auth', retryable: false },
    { name: 'a token the socket refuses', auth: { kind: 'token', token: 'stale', expiresAt: 0 }, code: 'network', retryable: true },
  ])('$name', async ({ auth, code, retryable }) => {
    const adapter = createElevenLabsAdapter(nodeEnvironment({ endpoints: { elevenlabs: fake.origin } }));
    await expect(adapter.connect(auth, OPTIONS)).rejects.toMatchObject({ code, retryable });
    expect(fake.connections).toHaveLength(0);
  });

  it('puts the settings and at most 50 key terms of 20 characters in the query', async () => {
    const offered = ['page table', 'translation lookaside buffer', ...Array.from({ length: 60 }, (_, i) => `term${i}`)];
    const { server } = await open({ ...OPTIONS, keyterms: offered, extra: { vad_threshold: 0.4 } });
    const query = server.handshake.query;
    expect(server.handshake.path).toBe('/v1/speech-to-text/realtime');
    expect(Object.fromEntries([...query.entries()].filter(([name]) => name !== 'keyterms' && name !== 'token'))).toEqual({
      model_id: 'scribe_v2_realtime',
      audio_format: 'pcm_16000',
      language_code: 'en',
      commit_strategy: 'vad',
      vad_silence_threshold_secs: '0.7',
      include_timestamps: 'true',
      vad_threshold: '0.4',
    });
    expect(query.getAll('keyterms')).toEqual(['page table', ...Array.from({ length: 49 }, (_, i) => `term${i}`)]);
    expect(server.violations).toEqual([]);
  });
});

describe('elevenlabs: the stream', () => {
  it('sends each frame as base64 PCM inside a JSON chunk', async () => {
    const { connection, server } = await open();
    await sendFrames(connection, server, 3);
    const chunks = elevenLabsChunks(server);
    expect(chunks.map((chunk) => [chunk?.bytes.length, chunk?.commit, chunk?.sampleRate])).toEqual([
      [640, false, 16000],
      [640, false, 16000],
      [640, false, 16000],
    ]);
    expect(new Int16Array(new Uint8Array(chunks[1]!.bytes).buffer)).toEqual(pcmFrame(1));
    expect(server.violations).toEqual([]);
  });

  it('partials run from the last committed end to the audio sent; a commit gives a final over its words and an endpoint', async () => {
    const { connection, server, seen } = await open();
    await sendFrames(connection, server, 50);
    server.sendJson({ message_type: 'partial_transcript', text: 'the kernel' });
    server.sendJson({ message_type: 'committed_transcript', text: 'The kernel，it runs。' });
    server.sendJson(elevenLabsCommitted('The kernel，it runs。', [['The', 0.1, 0.3], ['kernel，', 0.3, 0.7], ['it', 0.75, 0.8], ['runs。', 0.8, 0.95]], 'eng'));
    await seen.next('endpoint');
    await sendFrames(connection, server, 10);
    server.sendJson({ message_type: 'partial_transcript', text: 'next' });
    await seen.next('partial', 2);
    expect(seen.events).toEqual([
      { type: 'partial', text: 'the kernel', startMs: 0, endMs: 1000 },
      {
        type: 'final',
        text: 'The kernel, it runs.',
        startMs: 100,
        endMs: 950,
        words: [
          { text: 'The', startMs: 100, endMs: 300 },
          { text: 'kernel,', startMs: 300, endMs: 700 },
          { text: 'it', startMs: 750, endMs: 800 },
          { text: 'runs.', startMs: 800, endMs: 950 },
        ],
        language: 'eng',
      },
      { type: 'endpoint', tMs: 950 },
      { type: 'partial', text: 'next', startMs: 950, endMs: 1200 },
    ]);
    expect(connection.committedMs?.()).toBe(950);
  });

  it('an empty commit clears the partial', async () => {
    const { connection, server, seen } = await open();
    await sendFrames(connection, server, 5);
    server.sendJson(elevenLabsCommitted('', []));
    expect(await seen.next('partial')).toEqual({ type: 'partial', text: '', startMs: 100, endMs: 100 });
    expect(seen.of('final')).toEqual([]);
  });

  it('finalise commits with an empty chunk and reports the committed answer', async () => {
    const { connection, server, seen } = await open();
    connection.finalize();
    await seen.next('finalized');
    expect(elevenLabsChunks(server)).toEqual([{ bytes: Buffer.alloc(0), commit: true, sampleRate: 16000 }]);
  });

  it('close commits, waits for the answer and closes', async () => {
    await fake.stop();
    fake = await startElevenLabsFake({ keys: [KEY], committedText: 'Bye。' });
    const { connection, server, seen } = await open();
    await connection.close();
    expect(seen.of('final')).toMatchObject([{ text: 'Bye.' }]);
    expect(await server.closed).toBe(1000);
    expect(elevenLabsChunks(server).map((chunk) => chunk?.commit)).toEqual([true]);
  });

  it('close gives up after 1 s when the service never answers', async () => {
    const clock = new ManualClock();
    const { connection, server } = await open(OPTIONS, AUTH, clock);
    // The fake answers commits; this one waits for a message that never comes.
    server.sendJson({ message_type: 'session_started', session_id: 's', config: {} });
    const closing = connection.close();
    await server.waitFor((c) => c.texts.length === 1, 'the commit');
    clock.advance(1000);
    await closing;
    expect(await server.closed).toBe(1000);
  });
});

describe('elevenlabs: errors and hostile input', () => {
  it.each<[string, { code: string; retryable: boolean }]>([
    ['auth_error', { code: 'auth', retryable: false }],
    ['unaccepted_terms', { code: 'auth', retryable: false }],
    ['quota_exceeded', { code: 'quota', retryable: false }],
    ['rate_limited', { code: 'quota', retryable: true }],
    ['commit_throttled', { code: 'quota', retryable: true }],
    ['queue_overflow', { code: 'quota', retryable: true }],
    ['resource_exhausted', { code: 'quota', retryable: true }],
    ['session_time_limit_exceeded', { code: 'network', retryable: true }],
    ['insufficient_audio_activity', { code: 'network', retryable: true }],
    ['input_error', { code: 'protocol', retryable: false }],
    ['invalid_request', { code: 'protocol', retryable: false }],
    ['chunk_size_exceeded', { code: 'protocol', retryable: false }],
    ['transcriber_error', { code: 'unknown', retryable: true }],
    ['error', { code: 'unknown', retryable: true }],
  ])('a %s message fails the connection', async (type, expected) => {
    const { server, seen } = await open();
    server.sendJson({ message_type: type, error: `details mentioning ${KEY}` });
    expect(await seen.next('error')).toEqual({ type: 'error', ...expected, message: `${expected.code}: elevenlabs ${type}` });
    expect(await server.closed).toBe(1000);
  });

  it.each([
    [1008, { type: 'error', code: 'auth', retryable: false, message: 'auth: elevenlabs close 1008' }],
    [1011, { type: 'closed', reason: 'code=1011' }],
  ])('a close with %i', async (code, expected) => {
    const { server, seen } = await open();
    server.close(code, 'bye');
    await expect.poll(() => seen.events.length).toBe(1);
    expect(seen.events).toEqual([expected]);
  });

  const committed = elevenLabsCommitted('a b', [['a', 0.1, 0.2], ['b', 0.3, 0.4]]);
  const words = committed['words'] as Array<Record<string, unknown>>;
  it.each<{ name: string; message: unknown }>([
    { name: 'no message_type', message: { text: 'hi' } },
    { name: 'a partial without text', message: { message_type: 'partial_transcript' } },
    { name: 'a committed text as a number', message: { ...committed, text: 3 } },
    { name: 'words not a list', message: { ...committed, words: 'a b' } },
    { name: 'a word ending before it starts', message: { ...committed, words: [{ ...words[0], start: 0.5, end: 0.2 }] } },
    { name: 'words going back in time', message: { ...committed, words: [words[2], words[0]] } },
    { name: 'a word time as a string', message: { ...committed, words: [{ ...words[0], start: '0.1' }] } },
    { name: 'a language code as a list', message: { ...committed, language_code: ['en'] } },
  ])('$name fails the connection with "protocol"', async ({ message }) => {
    const { server, seen } = await open();
    server.sendJson(message);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol', retryable: false });
    expect(await server.closed).toBe(1000);
  });

  it.each<{ name: string; send: (server: FakeConnection) => void }>([
    { name: 'text that is not JSON', send: (server) => server.sendRaw('partial_transcript') },
    { name: 'binary garbage', send: (server) => server.sendRaw(Buffer.alloc(64, 0xab)) },
  ])('$name fails the connection with "protocol"', async ({ send }) => {
    const { server, seen } = await open();
    send(server);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol' });
  });
});

describe('asciiPunctuationAfterLatin', () => {
  it.each([
    ['Hello，world。', 'Hello, world.'],
    ['Is it 42？Yes！', 'Is it 42? Yes!'],
    ["it's：100%；(a)。", "it's: 100%; (a)."],
    ['Hello， world', 'Hello, world'],
    ['中文，句子。', '中文，句子。'],
    ['end。。', 'end. 。'],
  ])('%s becomes %s', (text, expected) => {
    expect(asciiPunctuationAfterLatin(text)).toBe(expected);
  });
});
