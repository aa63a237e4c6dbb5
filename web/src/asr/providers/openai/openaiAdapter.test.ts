import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  openAiCompleted,
  openAiDelta,
  openAiError,
  openAiFailed,
  openAiSessionOf,
  openAiTurnsOf,
  startOpenAiRealtimeFake,
  type OpenAiFakeOptions,
} from '../../../../../e2e/fakes/openaiRealtimeFake.js';
import type { FakeConnection, WsFake } from '../../../../../e2e/fakes/wsFake.js';
import type { AsrConnection, AuthRecord, ConnectOptions } from '../../adapter';
import type { AsrEnvironment } from '../../environment';
import { adapterFor } from '../../registry';
import { collect } from '../../testing/collect';
import { ManualClock } from '../../testing/manualClock';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { framesOf, LOUD, ONE_SEGMENT, QUIET, type LevelPattern } from '../../testing/speech';
import { createOpenAiAdapter, realtimeTarget } from './openaiAdapter';

const KEY = 'sk-proj-0123456789abcdef';
const AUTH: AuthRecord = { kind: 'apiKey', key: KEY };
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };
const CONTEXT = { topic: 'Operating systems', domain: 'Computer science', translationTerms: [] };

let fake: WsFake;

async function restart(options: Partial<OpenAiFakeOptions> = {}) {
  await fake?.stop();
  fake = await startOpenAiRealtimeFake({ keys: [KEY], ...options });
}

beforeEach(async () => {
  fake = await startOpenAiRealtimeFake({ keys: [KEY] });
});

afterEach(async () => {
  await fake.stop();
});

function env(options: { clock?: ManualClock } = {}): AsrEnvironment {
  return nodeEnvironment({ endpoints: { openai: fake.origin }, ...options });
}

async function open(options: ConnectOptions = OPTIONS, auth: AuthRecord = AUTH, environment: AsrEnvironment = env()) {
  const connection = await createOpenAiAdapter(environment).connect(auth, options);
  const server = await fake.nextConnection();
  await server.waitFor((c) => openAiSessionOf(c) !== null, 'session.update');
  return { connection, server, seen: collect(connection) };
}

function speak(connection: AsrConnection, pattern: LevelPattern): void {
  for (const frame of framesOf(pattern)) connection.send(frame);
}

const appends = (server: FakeConnection) => server.texts.filter((text) => text.includes('input_audio_buffer.append')).length;

describe('openai: connecting', () => {
  it.each<{ name: string; auth: AuthRecord; secret: string }>([
    { name: 'an API key', auth: AUTH, secret: KEY },
    { name: 'a temporary client secret', auth: { kind: 'token', token: 'ek_temporary', expiresAt: Date.now() + 60_000 }, secret: 'ek_temporary' },
  ])('sends $name as a subprotocol beside "realtime", never in the address', async ({ auth, secret }) => {
    await restart({ keys: [secret] });
    const { server } = await open(OPTIONS, auth);
    expect(server.handshake.path).toBe('/v1/realtime');
    expect(server.handshake.query.get('intent')).toBe('transcription');
    expect(server.handshake.protocols).toEqual(['realtime', `openai-insecure-api-key.${secret}`]);
    expect(server.handshake.query.toString()).not.toContain(secret);
    expect(server.violations).toEqual([]);
  });

  it('an Azure host takes the key in the query', async () => {
    await restart({ azure: true, basePath: '/openai/v1' });
    const local = new URL(fake.origin).host;
    const base = nodeEnvironment();
    // The address names an Azure resource; the socket is pointed at the fake underneath.
    const azureEnv: AsrEnvironment = { ...base, pageSocket: (url, protocols) => base.pageSocket(url.replace('lab.openai.azure.com', local), protocols) };
    const adapter = adapterFor(azureEnv, { id: 'campus', customProviders: [{ id: 'campus', name: 'Campus', protocol: 'openai-realtime', baseUrl: 'http://lab.openai.azure.com/openai/v1/', model: '' }] });
    await adapter.connect(AUTH, OPTIONS);
    const server = await fake.nextConnection();
    expect(server.handshake.protocols).toEqual(['realtime']);
    expect(server.handshake.query.get('api-key')).toBe(KEY);
    expect(server.violations).toEqual([]);
  });

  it.each([
    ['https://api.openai.com/v1', 'wss://api.openai.com/v1/realtime?intent=transcription'],
    ['http://localhost:9000/v1/', 'ws://localhost:9000/v1/realtime?intent=transcription'],
    ['https://gw.example.org/openai?tenant=7', 'wss://gw.example.org/openai/realtime?tenant=7&intent=transcription'],
    ['https://res.cognitiveservices.azure.com/openai/v1', `wss://res.cognitiveservices.azure.com/openai/v1/realtime?intent=transcription&api-key=${KEY}`],
  ])('the base URL %s opens %s', (baseUrl, url) => {
    expect(realtimeTarget(baseUrl, AUTH)).toMatchObject({ kind: 'page', url });
  });

  it('a gateway key connects to the address it was issued for, opened for transcription', async () => {
    await restart({ keys: ['ek_issued'] });
    const adapter = createOpenAiAdapter(nodeEnvironment({ endpoints: { openai: 'ws://127.0.0.1:9' } }));
    await adapter.connect({ kind: 'token', token: 'ek_issued', expiresAt: Date.now() + 30_000, wsUrl: `${fake.origin}/v1/realtime` }, OPTIONS);
    const server = await fake.nextConnection();
    expect(server.handshake.protocols).toEqual(['realtime', 'openai-insecure-api-key.ek_issued']);
    expect(server.violations).toEqual([]);
  });

  it('a custom provider of the settings connects at its base URL with its model', async () => {
    const lab = { id: 'lab', name: 'Lab', protocol: 'openai-realtime', baseUrl: `${fake.origin.replace('ws:', 'http:')}/v1`, model: 'gpt-4o-transcribe' } as const;
    const adapter = adapterFor(nodeEnvironment(), { id: 'lab', customProviders: [lab], model: lab.model });
    await adapter.connect(AUTH, OPTIONS);
    const server = await fake.nextConnection();
    await server.waitFor((c) => openAiSessionOf(c) !== null, 'session.update');
    expect(openAiSessionOf(server)).toMatchObject({ audio: { input: { transcription: { model: 'gpt-4o-transcribe' } } } });
  });

  it('fails with "auth" before any traffic on a key that is empty or cannot be a subprotocol; a refused key is a retryable network failure', async () => {
    const adapter = createOpenAiAdapter(env());
    await expect(adapter.connect({ kind: 'apiKey', key: ' ' }, OPTIONS)).rejects.toMatchObject({ code: 'auth', retryable: false });
    await expect(adapter.connect({ kind: 'apiKey', key: 'sk key,with separators' }, OPTIONS)).rejects.toMatchObject({ code: 'auth', retryable: false });
    expect(fake.connections.length + fake.refused.length).toBe(0);
    await expect(adapter.connect({ kind: 'apiKey', key: 'sk-wrong' }, OPTIONS)).rejects.toMatchObject({ code: 'network', retryable: true });
    expect(fake.refused).toHaveLength(1);
  });

  const terms = ['page table', '<b>TLB</b>', 'TLB', 'x'.repeat(600), 'kernel'];
  it.each<{ model: string; transcription: Record<string, unknown> }>([
    {
      model: 'gpt-live-transcribe',
      transcription: { languages: ['en'], keywords: ['page table', 'TLB', 'kernel'], prompt: 'Computer science. Operating systems' },
    },
    { model: 'gpt-transcribe', transcription: { language: 'en', keywords: ['page table', 'TLB', 'kernel'], prompt: 'Computer science. Operating systems' } },
    // Whisper reads its prompt as a word list; the over-long term would pass 200 tokens together with the rest.
    { model: 'whisper-1', transcription: { language: 'en', prompt: 'page table, <b>TLB</b>, TLB, kernel' } },
    { model: 'gpt-4o-transcribe', transcription: { language: 'en', prompt: 'Computer science. Operating systems. Terms: page table, <b>TLB</b>, TLB, kernel' } },
    { model: 'gpt-realtime-whisper', transcription: { language: 'en' } },
    { model: 'gpt-4o-transcribe-diarize', transcription: { language: 'en' } },
  ])('$model gets its hints in its own form', async ({ model, transcription }) => {
    const { server } = await open({ ...OPTIONS, model, keyterms: terms, context: CONTEXT });
    expect(openAiSessionOf(server)).toEqual({
      type: 'transcription',
      audio: { input: { format: { type: 'audio/pcm', rate: 24000 }, transcription: { model, ...transcription }, turn_detection: null } },
    });
    expect(server.violations).toEqual([]);
  });

  it('the default model with no context or terms sends no hints; extra fields join the session', async () => {
    const { server } = await open({ ...OPTIONS, extra: { include: ['item.input_audio_transcription.logprobs'] } });
    expect(openAiSessionOf(server)).toMatchObject({
      audio: { input: { transcription: { model: 'gpt-live-transcribe', languages: ['en'] } } },
      include: ['item.input_audio_transcription.logprobs'],
    });
    expect(openAiSessionOf(server)?.['audio']).not.toHaveProperty('input.transcription.prompt');
  });

  it.each([
    ['gpt-live-transcribe', { maxTerms: 100, maxChars: 100, forbidden: '<>\n\r' }],
    ['whisper-1', { maxTerms: 200, maxTokens: 200 }],
    ['gpt-4o-mini-transcribe', { maxTerms: 200, maxTokens: 200 }],
    ['gpt-realtime-whisper', undefined],
  ])('declares the key-term limits of %s', (model, limits) => {
    const capabilities = createOpenAiAdapter(env()).capabilities(model);
    expect(capabilities.keyterms).toBe(limits !== undefined);
    expect(capabilities.keytermLimits).toEqual(limits);
  });
});

describe('openai: the stream', () => {
  it('sends only speech, as 24 kHz base64 PCM, and commits at the end of each segment', async () => {
    const { connection, server } = await open();
    speak(connection, [[QUIET, 1000]]);
    speak(connection, ONE_SEGMENT);
    await server.waitFor((c) => openAiTurnsOf(c).length === 1, 'a committed turn');
    // Of the 1000 ms of quiet only the 300 ms lead-in went; with the speech and its quiet tail 1400 ms, at 1.5 times the samples.
    expect(openAiTurnsOf(server)[0]!.audio.length).toBe(2 * Math.ceil(1.5 * (1400 * 16 - 1)));
    expect(server.violations).toEqual([]);
  });

  it('deltas are the partial; the completed text is the final over the segment, then an endpoint', async () => {
    const { connection, server, seen } = await open();
    speak(connection, ONE_SEGMENT);
    await server.waitFor((c) => openAiTurnsOf(c).length === 1, 'a committed turn');
    server.sendJson(openAiDelta('item_001', 'The page'));
    server.sendJson(openAiDelta('item_001', ' table'));
    server.sendJson(openAiCompleted('item_001', 'The page table.'));
    await seen.next('endpoint');
    expect(seen.events).toEqual([
      { type: 'partial', text: 'The page', startMs: 0, endMs: 1300 },
      { type: 'partial', text: 'The page table', startMs: 0, endMs: 1300 },
      { type: 'final', text: 'The page table.', startMs: 0, endMs: 600 },
      { type: 'endpoint', tMs: 600 },
      { type: 'partial', text: '', startMs: 1300, endMs: 1300 },
    ]);
    expect(connection.committedMs?.()).toBe(1300);
  });

  it('finals are released in spoken order; a failed transcription gives no final but releases the ones after it', async () => {
    const { connection, server, seen } = await open();
    speak(connection, [...ONE_SEGMENT, ...ONE_SEGMENT, ...ONE_SEGMENT]);
    await server.waitFor((c) => openAiTurnsOf(c).length === 3, 'three turns');
    server.sendJson(openAiCompleted('item_003', 'Third.'));
    server.sendJson(openAiCompleted('item_002', 'Second.'));
    server.sendJson(openAiDelta('item_001', 'Fir'));
    expect(connection.committedMs?.()).toBe(0);
    server.sendJson(openAiFailed('item_001'));
    await seen.next('endpoint', 3);
    expect(seen.events.filter((event) => event.type !== 'partial')).toEqual([
      { type: 'endpoint', tMs: 600 },
      { type: 'final', text: 'Second.', startMs: 1300, endMs: 1900 },
      { type: 'endpoint', tMs: 1900 },
      { type: 'final', text: 'Third.', startMs: 2600, endMs: 3200 },
      { type: 'endpoint', tMs: 3200 },
    ]);
  });

  it('a transcript that streams or completes before its commit is confirmed waits for it', async () => {
    const { connection, server, seen } = await open();
    speak(connection, [[QUIET, 200], [LOUD, 400]]);
    await server.waitFor((c) => appends(c) > 0, 'speech');
    server.sendJson(openAiDelta('item_001', 'Early'));
    server.sendJson(openAiCompleted('item_001', 'Early words.'));
    await seen.next('partial', 2);
    expect(seen.of('final')).toEqual([]);
    speak(connection, [[QUIET, 700]]);
    await seen.next('endpoint');
    expect(seen.events).toEqual([
      { type: 'partial', text: 'Early', startMs: 0, endMs: 600 },
      { type: 'partial', text: '', startMs: 0, endMs: 600 },
      { type: 'final', text: 'Early words.', startMs: 0, endMs: 600 },
      { type: 'endpoint', tMs: 600 },
    ]);
  });

  it('a commit the service finds empty drops its segment; later ones are not held up', async () => {
    await restart({ minCommitMs: 1500 });
    const { connection, server, seen } = await open();
    speak(connection, [[QUIET, 200], [LOUD, 200], [QUIET, 700], [LOUD, 1200], [QUIET, 700]]);
    await server.waitFor((c) => openAiTurnsOf(c).length === 1, 'one accepted turn');
    server.sendJson(openAiCompleted('item_001', 'Long enough.'));
    const final = await seen.next('final');
    expect(final).toMatchObject({ text: 'Long enough.', startMs: 1100, endMs: 2300 });
    expect(seen.of('endpoint')).toHaveLength(1);
  });

  it('finalise commits an open segment and answers once nothing is pending; with nothing pending at once', async () => {
    const { connection, server, seen } = await open();
    connection.finalize();
    expect(seen.events).toEqual([{ type: 'finalized' }]);
    speak(connection, [[QUIET, 200], [LOUD, 400]]);
    connection.finalize();
    await server.waitFor((c) => openAiTurnsOf(c).length === 1, 'the open segment committed');
    expect(seen.of('finalized')).toHaveLength(1);
    server.sendJson(openAiCompleted('item_001', 'Done.'));
    await seen.next('finalized', 2);
    expect(seen.events.slice(1).map((event) => event.type)).toEqual(['final', 'endpoint', 'finalized']);
  });

  it('close commits an open segment and waits for its transcript', async () => {
    await restart({ transcribe: () => 'Last words.' });
    const { connection, server, seen } = await open();
    speak(connection, [[QUIET, 200], [LOUD, 400]]);
    await connection.close();
    expect(seen.of('final')).toEqual([{ type: 'final', text: 'Last words.', startMs: 0, endMs: 600 }]);
    expect(server.texts.at(-1)).toBe('{"type":"input_audio_buffer.commit"}');
    expect(await server.closed).toBe(1000);
  });

  it('close without an open segment clears the buffer; a service that never answers is left after 5 s', async () => {
    const clock = new ManualClock();
    const { connection, server } = await open(OPTIONS, AUTH, env({ clock }));
    const quick = await open();
    await quick.connection.close();
    await quick.server.closed;
    expect(quick.server.texts.at(-1)).toBe('{"type":"input_audio_buffer.clear"}');

    speak(connection, ONE_SEGMENT);
    await server.waitFor((c) => openAiTurnsOf(c).length === 1, 'a turn');
    const closing = connection.close();
    clock.advance(4999);
    expect(clock.pending).toBe(1);
    clock.advance(1);
    await closing;
    expect(await server.closed).toBe(1000);
  });
});

describe('openai: errors and hostile input', () => {
  it.each<{ code: string | null; type?: string; expected: { code: string; retryable: boolean } }>([
    { code: 'invalid_api_key', expected: { code: 'auth', retryable: false } },
    { code: 'unauthorized', expected: { code: 'auth', retryable: false } },
    { code: 'model_not_found', expected: { code: 'protocol', retryable: false } },
    { code: 'insufficient_quota', expected: { code: 'quota', retryable: false } },
    { code: 'rate_limit_exceeded', expected: { code: 'quota', retryable: true } },
    { code: 'session_expired', expected: { code: 'network', retryable: true } },
    { code: null, type: 'invalid_request_error', expected: { code: 'protocol', retryable: false } },
    { code: null, type: 'server_error', expected: { code: 'unknown', retryable: true } },
  ])('an error with code $code and type $type fails the connection as $expected.code', async ({ code, type, expected }) => {
    const { server, seen } = await open();
    server.sendJson(openAiError(code, type));
    expect(await seen.next('error')).toMatchObject(expected);
    expect(seen.of('error')[0]!.message).not.toContain(KEY);
    expect(await server.closed).toBe(1000);
  });

  it.each<{ name: string; message: unknown }>([
    { name: 'no type', message: { item_id: 'item_001' } },
    { name: 'a committed item without an id', message: { type: 'input_audio_buffer.committed', previous_item_id: null } },
    { name: 'a delta as a number', message: openAiDelta('item_001', 7 as unknown as string) },
    { name: 'a completed transcript of null', message: { ...openAiCompleted('item_001', ''), transcript: null } },
    { name: 'an error that is not an object', message: { type: 'error', error: 'boom' } },
    { name: 'an error code as a number', message: { type: 'error', error: { type: 'server_error', code: 500 } } },
    { name: 'a commit when none was sent', message: { type: 'input_audio_buffer.committed', previous_item_id: null, item_id: 'item_009' } },
  ])('$name fails the connection with "protocol"', async ({ message }) => {
    const { server, seen } = await open();
    server.sendJson(message);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol', retryable: false });
    expect(await server.closed).toBe(1000);
  });

  it.each<{ name: string; send: (server: FakeConnection) => void }>([
    { name: 'text that is not JSON', send: (server) => server.sendRaw('input_audio_buffer.committed') },
    { name: 'binary garbage', send: (server) => server.sendRaw(Buffer.alloc(64, 0xab)) },
  ])('$name fails the connection with "protocol"', async ({ send }) => {
    const { server, seen } = await open();
    send(server);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol' });
  });

  it('an unexpected close is reported as closed, and nothing is sent after it', async () => {
    const { connection, server, seen } = await open();
    server.close(1011, 'server error');
    await seen.next('closed');
    expect(seen.events).toEqual([{ type: 'closed', reason: 'code=1011' }]);
    speak(connection, ONE_SEGMENT);
    connection.finalize();
    expect(seen.events).toHaveLength(1);
  });
});
