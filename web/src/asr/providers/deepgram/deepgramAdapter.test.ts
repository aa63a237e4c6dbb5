import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { deepgramResults, startDeepgramFake } from '../../../../../e2e/fakes/deepgramFake.js';
import type { FakeConnection, WsFake } from '../../../../../e2e/fakes/wsFake.js';
import type { AuthRecord, ConnectOptions } from '../../adapter';
import { ManualClock } from '../../testing/manualClock';
import { collect, pcmFrame } from '../../testing/collect';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { createDeepgramAdapter } from './deepgramAdapter';

const KEY = 'dg-key-0123456789abcdef';
const TOKEN = 'dg-temporary-token';
const AUTH: AuthRecord = { kind: 'apiKey', key: KEY };
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };

let fake: WsFake;

beforeEach(async () => {
  fake = await startDeepgramFake({ keys: [KEY], tokens: [TOKEN] });
});

afterEach(async () => {
  await fake.stop();
});

async function open(options: ConnectOptions = OPTIONS, auth: AuthRecord = AUTH, clock?: ManualClock) {
  const adapter = createDeepgramAdapter(nodeEnvironment({ endpoints: { deepgram: fake.origin }, ...(clock ? { clock } : {}) }));
  const connection = await adapter.connect(auth, options);
  const server = await fake.nextConnection();
  return { connection, server, seen: collect(connection) };
}

const words = [
  { word: 'The', start: 0.1, end: 0.3, speaker: 0, language: 'en' },
  { word: 'kernel', start: 0.3, end: 0.7, speaker: 0, language: 'en' },
  { word: 'Yes.', start: 0.9, end: 1.2, speaker: 1, language: 'en' },
];

describe('deepgram: connecting', () => {
  it.each<{ name: string; auth: AuthRecord; protocols: string[] }>([
    { name: 'an API key as "token"', auth: AUTH, protocols: ['token', KEY] },
    { name: 'a gateway token as "bearer"', auth: { kind: 'token', token: TOKEN, expiresAt: Date.now() + 60_000 }, protocols: ['bearer', TOKEN] },
  ])('sends $name and keeps the secret out of the address', async ({ auth, protocols }) => {
    const { server } = await open(OPTIONS, auth);
    expect(server.handshake.protocols).toEqual(protocols);
    expect(server.handshake.query.toString()).not.toContain(protocols[1]);
    expect(server.violations).toEqual([]);
  });

  it('a gateway token goes as "bearer" to the address it was issued for, the settings in its query', async () => {
    const adapter = createDeepgramAdapter(nodeEnvironment({ endpoints: { deepgram: 'ws://127.0.0.1:9' } }));
    await adapter.connect({ kind: 'token', token: TOKEN, expiresAt: Date.now() + 30_000, wsUrl: `${fake.origin}/v1/listen` }, OPTIONS);
    const server = await fake.nextConnection();
    expect(server.handshake.protocols).toEqual(['bearer', TOKEN]);
    expect(server.handshake.query.get('model')).toBe('nova-3');
    expect(server.violations).toEqual([]);
  });

  it.each<{ name: string; auth: AuthRecord }>([
    { name: 'an empty key', auth: { kind: 'apiKey', key: '' } },
    { name: 'a key a subprotocol cannot carry', auth: { kind: 'apiKey', key: 'dg key,with separators' } },
  ])('fails with "auth" before any traffic on $name', async ({ auth }) => {
    const adapter = createDeepgramAdapter(nodeEnvironment({ endpoints: { deepgram: fake.origin } }));
    await expect(adapter.connect(auth, OPTIONS)).rejects.toMatchObject({ code: 'auth', retryable: false });
    expect(fake.connections.length + fake.refused.length).toBe(0);
  });

  it('a refused key is a retryable network failure', async () => {
    const adapter = createDeepgramAdapter(nodeEnvironment({ endpoints: { deepgram: fake.origin } }));
    await expect(adapter.connect({ kind: 'apiKey', key: 'wrong' }, OPTIONS)).rejects.toMatchObject({ code: 'network', retryable: true });
    expect(fake.refused).toHaveLength(1);
  });

  it('puts the settings in the query, key terms only for models that take them', async () => {
    const { server } = await open({ ...OPTIONS, speakers: true, keyterms: ['page table', ' TLB ', 'tlb', 'x'.repeat(2000)], extra: { mip_opt_out: true } });
    const query = server.handshake.query;
    expect(server.handshake.path).toBe('/v1/listen');
    expect(Object.fromEntries([...query.entries()].filter(([name]) => name !== 'keyterm'))).toEqual({
      model: 'nova-3',
      encoding: 'linear16',
      sample_rate: '16000',
      channels: '1',
      language: 'en',
      interim_results: 'true',
      punctuate: 'true',
      smart_format: 'true',
      endpointing: '300',
      utterance_end_ms: '1000',
      diarize: 'true',
      mip_opt_out: 'true',
    });
    // The long term would pass the 450-token budget; it is skipped.
    expect(query.getAll('keyterm')).toEqual(['page table', 'TLB']);
    const plain = await open({ ...OPTIONS, model: 'nova-2', keyterms: ['TLB'] });
    expect(plain.server.handshake.query.getAll('keyterm')).toEqual([]);
    expect(plain.server.handshake.query.get('diarize')).toBeNull();
  });

  it('declares key terms by model', () => {
    const adapter = createDeepgramAdapter(nodeEnvironment());
    expect(adapter.capabilities().keytermLimits).toEqual({ maxTerms: 100, maxTokens: 450 });
    expect(adapter.capabilities('flux-general-en').keyterms).toBe(true);
    expect(adapter.capabilities('nova-2').keyterms).toBe(false);
  });
});

describe('deepgram: the stream', () => {
  it('sends frames as binary PCM', async () => {
    const { connection, server } = await open();
    connection.send(pcmFrame());
    await server.waitFor((c) => c.binaries.length === 1, 'a frame');
    expect(server.binaries[0]).toHaveLength(640);
    expect(server.violations).toEqual([]);
  });

  it('interim results are partials; a final with speakers gives one final per speaker run, then the endpoint', async () => {
    const { connection, server, seen } = await open({ ...OPTIONS, speakers: true });
    server.sendJson(deepgramResults({ start: 0, duration: 0.8, transcript: 'the kernel', words: words.slice(0, 2) }));
    server.sendJson(deepgramResults({ start: 0, duration: 1.3, transcript: 'The kernel Yes.', words, isFinal: true, speechFinal: true }));
    await seen.next('endpoint');
    expect(seen.events).toEqual([
      { type: 'partial', text: 'the kernel', startMs: 0, endMs: 800, language: 'en' },
      {
        type: 'final',
        text: 'The kernel',
        startMs: 100,
        endMs: 700,
        words: [
          { text: 'The', startMs: 100, endMs: 300, confidence: 0.97 },
          { text: 'kernel', startMs: 300, endMs: 700, confidence: 0.97 },
        ],
        language: 'en',
        speaker: '0',
      },
      { type: 'final', text: 'Yes.', startMs: 900, endMs: 1200, words: [{ text: 'Yes.', startMs: 900, endMs: 1200, confidence: 0.97 }], language: 'en', speaker: '1' },
      { type: 'endpoint', tMs: 1200 },
    ]);
    expect(connection.committedMs?.()).toBe(1300);
    expect(connection.received?.()).toBe(2);
  });

  it('with speakers off, one final per result even when words carry speakers', async () => {
    const { server, seen } = await open();
    server.sendJson(deepgramResults({ start: 0, duration: 1.3, transcript: 'The kernel Yes.', words, isFinal: true }));
    const final = await seen.next('final');
    expect(final).toMatchObject({ text: 'The kernel Yes.', startMs: 100, endMs: 1200 });
    expect(final).not.toHaveProperty('speaker');
    expect(seen.of('final')).toHaveLength(1);
  });

  it('a final without words keeps its text; an empty final clears the partial at its end', async () => {
    const { server, seen } = await open();
    server.sendJson(deepgramResults({ start: 1, duration: 0.5, transcript: 'Hello.', isFinal: true }));
    server.sendJson(deepgramResults({ start: 1.5, duration: 0.5, transcript: '', isFinal: true }));
    await seen.next('partial');
    expect(seen.events).toEqual([
      { type: 'final', text: 'Hello.', startMs: 1000, endMs: 1500 },
      { type: 'partial', text: '', startMs: 2000, endMs: 2000 },
    ]);
  });

  it('UtteranceEnd ends an open utterance only', async () => {
    const { server, seen } = await open();
    server.sendJson({ type: 'UtteranceEnd', channel: [0, 1], last_word_end: 0.5 });
    server.sendJson(deepgramResults({ start: 0, duration: 1, transcript: 'hi', words: [{ word: 'hi', start: 0.2, end: 0.6 }], isFinal: true }));
    server.sendJson({ type: 'UtteranceEnd', channel: [0, 1], last_word_end: 0.6 });
    server.sendJson({ type: 'UtteranceEnd', channel: [0, 1], last_word_end: 0.6 });
    server.sendJson({ type: 'SpeechStarted', channel: [0], timestamp: 2 });
    // Messages are read in order: once this partial is in, everything before it was read.
    server.sendJson(deepgramResults({ start: 2, duration: 0.1, transcript: 'sentinel' }));
    await seen.next('partial');
    expect(seen.of('endpoint')).toEqual([{ type: 'endpoint', tMs: 600 }]);
  });

  it('finalise sends Finalize and reports the from_finalize result', async () => {
    const { connection, server, seen } = await open();
    connection.finalize();
    await seen.next('finalized');
    expect(server.texts).toEqual(['{"type":"Finalize"}']);
  });

  it('close sends CloseStream and waits for Metadata', async () => {
    const { connection, server, seen } = await open();
    await connection.close();
    expect(server.texts).toEqual(['{"type":"CloseStream"}']);
    expect(await server.closed).toBe(1000);
    expect(seen.events).toEqual([]);
  });

  it('close gives up after 1 s when the service never answers', async () => {
    await fake.stop();
    fake = await startDeepgramFake({ keys: [KEY], finishOnEnd: false });
    const clock = new ManualClock();
    const { connection, server } = await open(OPTIONS, AUTH, clock);
    const closing = connection.close();
    await server.waitFor((c) => c.texts.length === 1, 'CloseStream');
    clock.advance(1000);
    await closing;
    expect(await server.closed).toBe(1000);
  });
});

describe('deepgram: errors and hostile input', () => {
  it.each([
    [1008, { type: 'error', code: 'protocol', retryable: false, message: 'protocol: deepgram close 1008' }],
    [1011, { type: 'closed', reason: 'code=1011' }],
    [1000, { type: 'closed', reason: 'code=1000' }],
    [4000, { type: 'closed', reason: 'code=4000' }],
  ])('a close with %i', async (code, expected) => {
    const { server, seen } = await open();
    server.close(code, 'DATA-0000');
    await expect.poll(() => seen.events.length).toBe(1);
    expect(seen.events).toEqual([expected]);
  });

  it('an Error message fails the connection as retryable "unknown"', async () => {
    const { server, seen } = await open();
    server.sendJson({ type: 'Error', description: 'Internal', message: `bad ${KEY}`, variant: 'x' });
    expect(await seen.next('error')).toEqual({ type: 'error', code: 'unknown', retryable: true, message: 'unknown: deepgram error' });
    expect(await server.closed).toBe(1000);
  });

  const result = deepgramResults({ start: 0, duration: 1, transcript: 'a', words: [{ word: 'a', start: 0, end: 0.5 }], isFinal: true });
  const channel = (result['channel'] as { alternatives: Array<Record<string, unknown>> }).alternatives[0]!;
  const word = (channel['words'] as Array<Record<string, unknown>>)[0]!;
  it.each<{ name: string; message: unknown }>([
    { name: 'no type', message: { channel: {} } },
    { name: 'a start as a string', message: { ...result, start: '0' } },
    { name: 'a negative duration', message: { ...result, duration: -1 } },
    { name: 'no channel', message: { ...result, channel: null } },
    { name: 'alternatives not a list', message: { ...result, channel: { alternatives: {} } } },
    { name: 'a transcript as a number', message: { ...result, channel: { alternatives: [{ ...channel, transcript: 1 }] } } },
    { name: 'is_final as a string', message: { ...result, is_final: 'true' } },
    { name: 'a word ending before it starts', message: { ...result, channel: { alternatives: [{ ...channel, words: [{ ...word, start: 2, end: 1 }] }] } } },
    { name: 'a speaker of -1', message: { ...result, channel: { alternatives: [{ ...channel, words: [{ ...word, speaker: -1 }] }] } } },
    { name: 'UtteranceEnd without a time', message: { type: 'UtteranceEnd' } },
  ])('$name fails the connection with "protocol"', async ({ message }) => {
    const { server, seen } = await open();
    server.sendJson(message);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol', retryable: false });
    expect(await server.closed).toBe(1000);
  });

  it.each<{ name: string; send: (server: FakeConnection) => void }>([
    { name: 'text that is not JSON', send: (server) => server.sendRaw('Results') },
    { name: 'binary garbage', send: (server) => server.sendRaw(Buffer.alloc(64, 0xab)) },
  ])('$name fails the connection with "protocol"', async ({ send }) => {
    const { server, seen } = await open();
    send(server);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol' });
    expect(await server.closed).toBe(1000);
  });
});
