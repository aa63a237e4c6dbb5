import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { assemblyaiTurn, startAssemblyaiFake } from '../../../../../e2e/fakes/assemblyaiFake.js';
import type { FakeConnection, HttpAnswer, WsFake } from '../../../../../e2e/fakes/wsFake.js';
import type { AuthRecord, ConnectOptions } from '../../adapter';
import { ManualClock } from '../../testing/manualClock';
import { collect, pcmFrame } from '../../testing/collect';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { createAssemblyaiAdapter } from './assemblyaiAdapter';

const KEY = 'aai-key-0123456789abcdef';
const GATEWAY_TOKEN = 'aai-gateway-token';
const AUTH: AuthRecord = { kind: 'apiKey', key: KEY };
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };

let fake: WsFake;

beforeEach(async () => {
  fake = await startAssemblyaiFake({ keys: [KEY], tokens: [GATEWAY_TOKEN] });
});

afterEach(async () => {
  await fake.stop();
});

function adapter(clock?: ManualClock) {
  return createAssemblyaiAdapter(nodeEnvironment({ endpoints: { assemblyai: fake.origin }, ...(clock ? { clock } : {}) }));
}

async function open(options: ConnectOptions = OPTIONS, auth: AuthRecord = AUTH, clock?: ManualClock) {
  const connection = await adapter(clock).connect(auth, options);
  const server = await fake.nextConnection();
  return { connection, server, seen: collect(connection) };
}

const words = [
  { text: 'the', start: 100, end: 300 },
  { text: 'kernel', start: 300, end: 700 },
];

describe('assemblyai: connecting', () => {
  it('exchanges an own key for a temporary token and puts only the token in the address', async () => {
    const { server } = await open();
    expect(fake.requests).toHaveLength(1);
    const [request] = fake.requests;
    expect(request).toMatchObject({ method: 'POST', path: '/v1/token' });
    expect(request!.headers.authorization).toBe(KEY);
    expect(JSON.parse(request!.body)).toEqual({ product: 'streaming', expires_in_seconds: 60 });
    expect(server.handshake.path).toBe('/v3/ws');
    expect(server.handshake.query.get('token')).toBe('aai-temporary-1');
    expect(server.handshake.query.toString()).not.toContain(KEY);
    expect(server.violations).toEqual([]);
  });

  it('uses a gateway token directly', async () => {
    const { server } = await open(OPTIONS, { kind: 'token', token: GATEWAY_TOKEN, expiresAt: Date.now() + 60_000 });
    expect(fake.requests).toEqual([]);
    expect(server.handshake.query.get('token')).toBe(GATEWAY_TOKEN);
  });

  it('fails with "auth" before any traffic when the key is empty', async () => {
    await expect(adapter().connect({ kind: 'apiKey', key: ' ' }, OPTIONS)).rejects.toMatchObject({ code: 'auth', retryable: false });
    expect(fake.requests.length + fake.connections.length + fake.refused.length).toBe(0);
  });

  it.each<{ name: string; answer?: HttpAnswer; expected: object }>([
    { name: 'a refused key', expected: { code: 'auth', retryable: false, message: 'auth: http 401' } },
    { name: 'a rate limit', answer: { status: 429, json: { error: 'Too many requests' } }, expected: { code: 'quota', retryable: true } },
    { name: 'no funds', answer: { status: 402, json: { error: 'Insufficient funds' } }, expected: { code: 'quota', retryable: false } },
    { name: 'a server failure', answer: { status: 503, text: 'unavailable' }, expected: { code: 'network', retryable: true } },
    { name: 'an answer without a token', answer: { status: 200, json: { token: 5 } }, expected: { code: 'protocol', retryable: false } },
    { name: 'an answer that is not JSON', answer: { status: 200, text: '<html>' }, expected: { code: 'protocol', retryable: false } },
  ])('a token request meeting $name fails the connect without quoting the key', async ({ answer, expected }) => {
    await fake.stop();
    fake = await startAssemblyaiFake({ keys: [], ...(answer === undefined ? {} : { tokenAnswer: answer }) });
    const failure = await adapter().connect(AUTH, OPTIONS).catch((error: unknown) => error);
    expect(failure).toMatchObject(expected);
    expect((failure as Error).message).not.toContain(KEY);
    expect(fake.connections.length + fake.refused.length).toBe(0);
  });

  it('an abort while the token service never answers fails with "network: aborted"', async () => {
    await fake.stop();
    fake = await startAssemblyaiFake({ keys: [KEY], silentTokens: true });
    const abort = new AbortController();
    const pending = adapter().connect(AUTH, OPTIONS, abort.signal);
    await expect.poll(() => fake.requests.length).toBe(1);
    abort.abort();
    await expect(pending).rejects.toMatchObject({ code: 'network', retryable: true, message: 'network: aborted' });
  });

  it('puts the settings in the query: model, speakers, key terms within limits, extra last', async () => {
    const { server } = await open({
      ...OPTIONS,
      speakers: true,
      model: 'universal-streaming-multilingual',
      keyterms: ['page table', 'PAGE  TABLE', 'x'.repeat(51), 'TLB'],
      extra: { format_turns: false, inactivity_timeout: 30 },
    });
    expect(Object.fromEntries(server.handshake.query.entries())).toEqual({
      sample_rate: '16000',
      encoding: 'pcm_s16le',
      speech_model: 'universal-streaming-multilingual',
      format_turns: 'false',
      token: 'aai-temporary-1',
      speaker_labels: 'true',
      keyterms_prompt: '["page table","TLB"]',
      inactivity_timeout: '30',
    });
    const plain = await open();
    expect(plain.server.handshake.query.get('speech_model')).toBe('universal-streaming-english');
    expect(plain.server.handshake.query.get('format_turns')).toBe('true');
    expect(plain.server.handshake.query.has('speaker_labels')).toBe(false);
    expect(plain.server.handshake.query.has('keyterms_prompt')).toBe(false);
  });

  it('declares its capabilities', () => {
    expect(adapter().capabilities()).toMatchObject({ keyterms: true, keytermLimits: { maxTerms: 100, maxChars: 50 }, ephemeralToken: true, speakerDiarization: true, builtInTranslation: false });
  });
});

describe('assemblyai: the stream', () => {
  it('gathers 20 ms frames into 100 ms messages the service accepts', async () => {
    const { connection, server } = await open();
    for (let i = 0; i < 12; i += 1) connection.send(pcmFrame(i));
    await server.waitFor((c) => c.binaries.length === 2, 'two chunks');
    expect(server.binaries.map((chunk) => chunk.length)).toEqual([3200, 3200]);
    const second = server.binaries[1]!;
    expect(new Int16Array(second.buffer.slice(second.byteOffset, second.byteOffset + 640))).toEqual(pcmFrame(5));
    expect(server.violations).toEqual([]);
  });

  it('a growing turn is the partial; with formatting, only the formatted end is final, then the endpoint', async () => {
    const { connection, server, seen } = await open({ ...OPTIONS, speakers: true });
    server.sendJson(assemblyaiTurn({ order: 0, transcript: 'the', words: [words[0]!, { text: 'ker', start: 300, end: 500, final: false }] }));
    server.sendJson(assemblyaiTurn({ order: 0, transcript: 'the kernel', words, endOfTurn: true, speakerLabel: 'A' }));
    server.sendJson(
      assemblyaiTurn({ order: 0, transcript: 'The kernel.', words: [words[0]!, { ...words[1]!, text: 'kernel.' }], endOfTurn: true, formatted: true, speakerLabel: 'A' }),
    );
    // A late copy of a finished turn is not read again.
    server.sendJson(assemblyaiTurn({ order: 0, transcript: 'the kernel', words, endOfTurn: true, formatted: true }));
    server.sendJson(assemblyaiTurn({ order: 1, transcript: '', words: [] }));
    await seen.next('partial', 3);
    expect(seen.events).toEqual([
      { type: 'partial', text: 'the', startMs: 100, endMs: 500 },
      { type: 'partial', text: 'the kernel', startMs: 100, endMs: 700 },
      {
        type: 'final',
        text: 'The kernel.',
        startMs: 100,
        endMs: 700,
        words: [
          { text: 'the', startMs: 100, endMs: 300, confidence: 0.9 },
          { text: 'kernel.', startMs: 300, endMs: 700, confidence: 0.9 },
        ],
        speaker: 'A',
      },
      { type: 'endpoint', tMs: 700 },
      { type: 'partial', text: '', startMs: 700, endMs: 700 },
    ]);
    expect(connection.received?.()).toBe(5);
  });

  it.each<{ name: string; turn: Record<string, unknown>; expected: object[] }>([
    {
      name: 'without formatting the unformatted end is final, with its language',
      turn: assemblyaiTurn({ order: 3, transcript: 'hola', words: [{ text: 'hola', start: 0, end: 400 }], endOfTurn: true, languageCode: 'es' }),
      expected: [
        { type: 'final', text: 'hola', startMs: 0, endMs: 400, words: [{ text: 'hola', startMs: 0, endMs: 400, confidence: 0.9 }], language: 'es' },
        { type: 'endpoint', tMs: 400 },
      ],
    },
    {
      name: 'a speaker still "PENDING" is left out',
      turn: assemblyaiTurn({ order: 0, transcript: 'yes', words: [{ text: 'yes', start: 0, end: 200 }], endOfTurn: true, speakerLabel: 'PENDING' }),
      expected: [
        { type: 'final', text: 'yes', startMs: 0, endMs: 200, words: [{ text: 'yes', startMs: 0, endMs: 200, confidence: 0.9 }] },
        { type: 'endpoint', tMs: 200 },
      ],
    },
    { name: 'an empty finished turn gives nothing', turn: assemblyaiTurn({ order: 0, transcript: ' ', endOfTurn: true }), expected: [] },
  ])('$name', async ({ turn, expected }) => {
    const { server, seen } = await open({ ...OPTIONS, extra: { format_turns: false } });
    server.sendJson(turn);
    server.sendJson(assemblyaiTurn({ order: 9, transcript: 'sentinel' }));
    await seen.next('partial');
    expect(seen.events.slice(0, -1)).toEqual(expected);
  });

  it('finalise sends the gathered audio, then ForceEndpoint', async () => {
    const { connection, server } = await open();
    for (let i = 0; i < 3; i += 1) connection.send(pcmFrame(i));
    connection.finalize();
    await server.waitFor((c) => c.texts.length === 1, 'ForceEndpoint');
    expect(server.binaries.map((chunk) => chunk.length)).toEqual([1920]);
    expect(server.texts).toEqual(['{"type":"ForceEndpoint"}']);
    expect(server.violations).toEqual([]);
  });

  it('close sends the rest (padded to 50 ms) and Terminate, and waits for Termination', async () => {
    const { connection, server, seen } = await open();
    connection.send(pcmFrame(1));
    await connection.close();
    expect(server.binaries.map((chunk) => chunk.length)).toEqual([1600]);
    expect(server.texts).toEqual(['{"type":"Terminate"}']);
    expect(await server.closed).toBe(1000);
    expect(seen.events).toEqual([]);
    expect(server.violations).toEqual([]);
  });

  it('close gives up after 1 s when the service never answers', async () => {
    await fake.stop();
    fake = await startAssemblyaiFake({ keys: [KEY], finishOnEnd: false });
    const clock = new ManualClock();
    const { connection, server } = await open(OPTIONS, AUTH, clock);
    const closing = connection.close();
    await server.waitFor((c) => c.texts.length === 1, 'Terminate');
    clock.advance(1000);
    await closing;
    expect(await server.closed).toBe(1000);
  });
});

describe('assemblyai: errors and hostile input', () => {
  const TOO_MANY = 'Unauthorized Connection: Too many concurrent sessions';
  const FUNDS = 'Unauthorized Connection: Insufficient funds';
  it.each<[number, string, object]>([
    [1008, TOO_MANY, { type: 'error', code: 'quota', retryable: true, message: 'quota: assemblyai code 1008' }],
    [1008, FUNDS, { type: 'error', code: 'quota', retryable: false }],
    [1008, 'Unauthorized Connection: Invalid token', { type: 'error', code: 'auth', retryable: false }],
    [3006, 'Invalid Message', { type: 'error', code: 'protocol', retryable: false }],
    [3007, 'Input duration violation', { type: 'error', code: 'protocol', retryable: false }],
    [1011, 'Internal', { type: 'closed', reason: 'code=1011' }],
    [1000, '', { type: 'closed', reason: 'code=1000' }],
  ])('a close with %i "%s"', async (code, reason, expected) => {
    const { server, seen } = await open();
    server.close(code, reason);
    await expect.poll(() => seen.events.length).toBe(1);
    expect(seen.events[0]).toMatchObject(expected);
  });

  it.each<[string, Record<string, unknown>, object]>([
    ['an Error with 1008 and too many sessions', { type: 'Error', error_code: 1008, error: TOO_MANY }, { code: 'quota', retryable: true }],
    ['an Error with 3007', { type: 'Error', error_code: 3007, error: 'Input duration violation: 20 ms' }, { code: 'protocol', retryable: false }],
    ['an Error with 3008', { type: 'Error', error_code: 3008, error: `Session Expired ${KEY}` }, { code: 'unknown', retryable: true, message: 'unknown: assemblyai code 3008' }],
    ['a bare error', { error: 'Something broke' }, { code: 'unknown', retryable: true }],
  ])('%s fails the connection', async (_name, message, expected) => {
    const { server, seen } = await open();
    server.sendJson(message);
    const error = await seen.next('error');
    expect(error).toMatchObject(expected);
    expect(error.message).not.toContain(KEY);
    expect(await server.closed).toBe(1000);
  });

  const turn = assemblyaiTurn({ order: 0, transcript: 'a', words: [{ text: 'a', start: 0, end: 100 }] });
  const word = (turn['words'] as Array<Record<string, unknown>>)[0]!;
  it.each<{ name: string; message: unknown }>([
    { name: 'no type', message: { transcript: 'a' } },
    { name: 'a turn order as a string', message: { ...turn, turn_order: '0' } },
    { name: 'a negative turn order', message: { ...turn, turn_order: -1 } },
    { name: 'a transcript as a number', message: { ...turn, transcript: 1 } },
    { name: 'words not a list', message: { ...turn, words: {} } },
    { name: 'end_of_turn as a string', message: { ...turn, end_of_turn: 'true' } },
    { name: 'a word ending before it starts', message: { ...turn, words: [{ ...word, start: 500, end: 400 }] } },
    { name: 'a word time as a string', message: { ...turn, words: [{ ...word, start: '0' }] } },
    { name: 'a confidence above 1', message: { ...turn, words: [{ ...word, confidence: 2 }] } },
    { name: 'a speaker label as a number', message: { ...turn, speaker_label: 1 } },
    { name: 'an error code as text', message: { type: 'Error', error_code: '1008', error: 'x' } },
  ])('$name fails the connection with "protocol"', async ({ message }) => {
    const { server, seen } = await open();
    server.sendJson(message);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol', retryable: false });
    expect(await server.closed).toBe(1000);
  });

  it.each<{ name: string; send: (server: FakeConnection) => void }>([
    { name: 'text that is not JSON', send: (server) => server.sendRaw('{"type": "Turn"') },
    { name: 'binary garbage', send: (server) => server.sendRaw(Buffer.from([0x00, 0xff, 0x10])) },
  ])('$name fails the connection with "protocol" and nothing after it is read', async ({ send }) => {
    const { server, seen } = await open();
    send(server);
    server.sendJson(assemblyaiTurn({ order: 0, transcript: 'after' }));
    expect(await seen.next('error')).toMatchObject({ code: 'protocol' });
    await server.closed;
    expect(seen.events.map((event) => event.type)).toEqual(['error']);
  });
});
