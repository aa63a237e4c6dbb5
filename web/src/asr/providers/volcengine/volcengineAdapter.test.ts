import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  clientFrames,
  startVolcengineFake,
  volcengineErrorFrame,
  volcengineRequestOf,
  volcengineResponse,
  volcengineResult,
  type VolcengineFakeOptions,
} from '../../../../../e2e/fakes/volcengineFake.js';
import type { WsFake } from '../../../../../e2e/fakes/wsFake.js';
import type { AuthRecord, ConnectOptions } from '../../adapter';
import type { AsrEnvironment } from '../../environment';
import { collect, pcmFrame } from '../../testing/collect';
import { ManualClock } from '../../testing/manualClock';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { createVolcengineAdapter, volcengineError } from './volcengineAdapter';

const API_KEY = 'volc-api-key-0123456789';
const APP_ID = '5142285262';
const ACCESS_TOKEN = 'volc-access-token-abcdef';
const AUTH: AuthRecord = { kind: 'apiKey', key: API_KEY };
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };

let fake: WsFake;

async function restart(options: Omit<VolcengineFakeOptions, 'apiKeys' | 'appKeys'> = {}) {
  await fake?.stop();
  fake = await startVolcengineFake({ apiKeys: [API_KEY], appKeys: [[APP_ID, ACCESS_TOKEN]], ...options });
}

beforeEach(() => restart());

afterEach(async () => {
  await fake.stop();
});

function environment(clock?: ManualClock): AsrEnvironment {
  return nodeEnvironment({ endpoints: { volcengine: fake.origin }, ...(clock ? { clock } : {}) });
}

async function open(options: ConnectOptions = OPTIONS, auth: AuthRecord = AUTH, clock?: ManualClock) {
  const connection = await createVolcengineAdapter(environment(clock)).connect(auth, options);
  const seen = collect(connection);
  const server = await fake.nextConnection();
  await server.waitFor((c) => c.binaries.length >= 1, 'the full request');
  return { connection, server, seen };
}

describe('volcengine: connecting', () => {
  it.each<{ name: string; auth: AuthRecord; headers: Record<string, string | undefined> }>([
    { name: 'an API key', auth: AUTH, headers: { 'x-api-key': API_KEY, 'x-api-app-key': undefined } },
    {
      name: 'an app id with an access token',
      auth: { kind: 'apiKey', key: JSON.stringify({ appId: APP_ID, accessToken: ACCESS_TOKEN }) },
      headers: { 'x-api-key': undefined, 'x-api-app-key': APP_ID, 'x-api-access-key': ACCESS_TOKEN },
    },
  ])('sends $name in headers through the host socket, with the resource and a connect id', async ({ auth, headers }) => {
    const { server } = await open(OPTIONS, auth);
    for (const [name, value] of Object.entries(headers)) expect(server.handshake.headers[name]).toBe(value);
    expect(server.handshake.headers['x-api-resource-id']).toBe('volc.seedasr.sauc.duration');
    expect(server.handshake.path).toBe('/api/v3/sauc/bigmodel_async');
    expect(server.violations).toEqual([]);
  });

  it('sends the full request first, with key terms as hot words in the corpus context', async () => {
    const terms = ['page table', 'TLB', 'tlb', ...Array.from({ length: 120 }, (_, i) => `term${i}`)];
    const { server } = await open({ ...OPTIONS, model: 'volc.bigasr.sauc.duration', keyterms: terms, extra: { enable_ddc: true } });
    expect(server.handshake.headers['x-api-resource-id']).toBe('volc.bigasr.sauc.duration');
    const request = volcengineRequestOf(server)!;
    const { corpus, ...rest } = request['request'] as Record<string, unknown>;
    expect({ ...request, request: rest }).toEqual({
      user: { uid: 'vorn' },
      audio: { format: 'pcm', codec: 'raw', rate: 16000, bits: 16, channel: 1 },
      request: { model_name: 'bigmodel', enable_itn: true, enable_punc: true, show_utterances: true, end_window_size: 800, enable_ddc: true },
    });
    const hotwords = (JSON.parse((corpus as { context: string }).context) as { hotwords: Array<{ word: string }> }).hotwords.map((entry) => entry.word);
    // 90 tokens: "page table" costs 4, "TLB" 1, each "termN" 2 or 3.
    expect(hotwords.slice(0, 3)).toEqual(['page table', 'TLB', 'term0']);
    expect(hotwords.length).toBeLessThan(100);
    expect(hotwords.join('').length).toBeLessThanOrEqual(270);
    const plain = await open();
    expect((volcengineRequestOf(plain.server)!['request'] as Record<string, unknown>)['corpus']).toBeUndefined();
  });

  it.each<{ name: string; auth: AuthRecord }>([
    { name: 'a plain key that is too short', auth: { kind: 'apiKey', key: 'short' } },
    { name: 'an app id without a token', auth: { kind: 'apiKey', key: JSON.stringify({ appId: APP_ID }) } },
    { name: 'a gateway token', auth: { kind: 'token', token: 'temporary-token-0000', expiresAt: Date.now() + 60_000 } },
  ])('fails with "auth" before any traffic for $name', async ({ auth }) => {
    await expect(createVolcengineAdapter(environment()).connect(auth, OPTIONS)).rejects.toMatchObject({ code: 'auth', retryable: false });
    expect(fake.connections.length + fake.refused.length).toBe(0);
  });

  it('without the host socket facility the adapter is "unsupported"', async () => {
    const pageOnly = nodeEnvironment({ endpoints: { volcengine: fake.origin }, hostSocket: false });
    await expect(createVolcengineAdapter(pageOnly).connect(AUTH, OPTIONS)).rejects.toMatchObject({ code: 'unsupported' });
  });

  it('a refused key is a retryable network failure', async () => {
    await expect(createVolcengineAdapter(environment()).connect({ kind: 'apiKey', key: 'volc-wrong-key-000000' }, OPTIONS)).rejects.toMatchObject({
      code: 'network',
      retryable: true,
    });
    expect(fake.refused).toHaveLength(1);
  });
});

describe('volcengine: the stream', () => {
  it('frames audio in 200 ms packets; close sends the rest, then an empty last packet, and waits for the last response', async () => {
    const { connection, server, seen } = await open();
    for (let i = 0; i < 25; i += 1) connection.send(pcmFrame(i));
    await server.waitFor((c) => c.binaries.length === 3, 'two audio frames');
    await connection.close();
    const frames = clientFrames(server);
    expect(frames.map(({ messageType, flags, serialisation, compression, payload }) => [messageType, flags, serialisation, compression, payload.length])).toEqual([
      [1, 0, 1, 0, frames[0]!.payload.length],
      [2, 0, 0, 0, 6400],
      [2, 0, 0, 0, 6400],
      [2, 0, 0, 0, 3200],
      [2, 2, 0, 0, 0],
    ]);
    expect(server.binaries[1]!.subarray(0, 4)).toEqual(Buffer.from([0x11, 0x20, 0x00, 0x00]));
    expect(frames[1]!.payload.subarray(0, 640)).toEqual(Buffer.from(pcmFrame(0).buffer));
    expect(await server.closed).toBe(1000);
    expect(seen.events).toEqual([]);
    expect(server.violations).toEqual([]);
  });

  it('reads utterances: the open one is the partial, each definite one a final once, with an endpoint', async () => {
    const { connection, server, seen } = await open();
    const first = { text: 'Hello world.', start: 100, end: 1200, definite: true, words: [{ text: 'Hello', start: 100, end: 500 }, { text: ' ', start: -1, end: -1 }, { text: 'world.', start: 600, end: 1200 }] };
    server.sendRaw(volcengineResponse(volcengineResult([{ ...first, text: 'Hello', definite: false, words: [] }]), { sequence: 2 }));
    server.sendRaw(volcengineResponse(volcengineResult([first, { text: 'Next', start: 1500, end: 1800, definite: false }]), { sequence: 3, gzip: false }));
    server.sendRaw(volcengineResponse(volcengineResult([first, { text: 'Next one.', start: 1500, end: 2100, definite: true }]), { sequence: 4 }));
    await seen.next('endpoint', 2);
    await seen.next('partial', 3);
    expect(seen.events).toEqual([
      { type: 'partial', text: 'Hello', startMs: 100, endMs: 1200 },
      {
        type: 'final',
        text: 'Hello world.',
        startMs: 100,
        endMs: 1200,
        words: [
          { text: 'Hello', startMs: 100, endMs: 500 },
          { text: 'world.', startMs: 600, endMs: 1200 },
        ],
      },
      { type: 'endpoint', tMs: 1200 },
      { type: 'partial', text: 'Next', startMs: 1500, endMs: 1800 },
      { type: 'final', text: 'Next one.', startMs: 1500, endMs: 2100 },
      { type: 'endpoint', tMs: 2100 },
      { type: 'partial', text: '', startMs: 2100, endMs: 2100 },
    ]);
    expect(connection.committedMs?.()).toBe(2100);
  });

  it('keeps arrival order when a slow compressed frame is followed by a plain one', async () => {
    const { server, seen } = await open();
    const long = { text: 'x'.repeat(200_000), start: 0, end: 500, definite: true };
    server.sendRaw(volcengineResponse(volcengineResult([long]), { sequence: 2 }));
    server.sendRaw(volcengineResponse(volcengineResult([long, { text: 'after', start: 600, end: 900, definite: true }]), { sequence: 3, gzip: false }));
    await seen.next('final', 2);
    expect(seen.of('final').map((event) => event.startMs)).toEqual([0, 600]);
  });

  it('close gives up after 1 s when the last response never comes', async () => {
    await restart({ finishOnEnd: false });
    const clock = new ManualClock();
    const { connection, server } = await open(OPTIONS, AUTH, clock);
    const closing = connection.close();
    await server.waitFor((c) => c.binaries.length === 2, 'the last packet');
    clock.advance(1000);
    await closing;
    expect(await server.closed).toBe(1000);
  });
});

describe('volcengine: errors and hostile input', () => {
  it.each([
    [45000001, 'protocol', false],
    [45000002, 'protocol', false],
    [45000151, 'protocol', false],
    [45000081, 'network', true],
    [55000031, 'quota', true],
    [55000000, 'network', true],
  ] as const)('error %i is "%s" (retryable %s)', (code, expected, retryable) => {
    expect(volcengineError(code)).toMatchObject({ code: expected, retryable });
  });

  it('an error frame fails the connection once and closes it', async () => {
    const { server, seen } = await open();
    server.sendRaw(volcengineErrorFrame(55000031, '{"error":"server busy"}'));
    server.sendRaw(volcengineErrorFrame(45000001, 'again'));
    expect(await seen.next('error')).toEqual({ type: 'error', code: 'quota', retryable: true, message: 'quota: volcengine code=55000031' });
    expect(await server.closed).toBe(1000);
    expect(seen.of('error')).toHaveLength(1);
  });

  it('a close is reported as closed after the frames before it', async () => {
    const { server, seen } = await open();
    server.sendRaw(volcengineResponse(volcengineResult([{ text: 'last words', start: 0, end: 700, definite: true }]), { sequence: 2 }));
    server.close(1011);
    await seen.next('closed');
    expect(seen.events.map((event) => event.type)).toEqual(['final', 'endpoint', 'closed']);
  });

  const utterance = { text: 'a', start_time: 0, end_time: 500, definite: true, words: [] };
  const header = (type: number, flags: number, serialisation: number, compression: number) => Buffer.from([0x11, (type << 4) | flags, (serialisation << 4) | compression, 0]);
  const sized = (payload: Buffer, declared = payload.length) => {
    const size = Buffer.alloc(4);
    size.writeUInt32BE(declared);
    return Buffer.concat([size, payload]);
  };
  it.each<{ name: string; frame: Buffer | string }>([
    { name: 'a text message', frame: '{"result":{}}' },
    { name: 'binary garbage', frame: Buffer.alloc(20, 0xab) },
    { name: 'a frame shorter than its declared size', frame: Buffer.concat([header(9, 0, 1, 0), sized(Buffer.from('{}'), 50)]) },
    { name: 'a payload flagged gzip that is not', frame: Buffer.concat([header(9, 0, 1, 1), sized(Buffer.from('{"result":{}}'))]) },
    { name: 'a payload that is not JSON', frame: Buffer.concat([header(9, 0, 1, 0), sized(Buffer.from('result'))]) },
    { name: 'an audio frame from the server', frame: Buffer.concat([header(2, 0, 0, 0), sized(Buffer.alloc(4))]) },
    { name: 'utterances as an object', frame: volcengineResponse({ result: { utterances: {} } }) },
    { name: 'a start time as text', frame: volcengineResponse({ result: { utterances: [{ ...utterance, start_time: '0' }] } }) },
    { name: 'a definite utterance ending before it starts', frame: volcengineResponse({ result: { utterances: [{ ...utterance, start_time: 900, end_time: 100 }] } }) },
    { name: 'a word ending before it starts', frame: volcengineResponse({ result: { utterances: [{ ...utterance, words: [{ text: 'a', start_time: 300, end_time: 100 }] }] } }) },
    { name: 'definite as text', frame: volcengineResponse({ result: { utterances: [{ ...utterance, definite: 'yes' }] } }) },
    { name: 'a gzip bomb', frame: volcengineResponse({ result: { text: 'x'.repeat(3 * 1024 * 1024) } }) },
  ])('$name fails the connection with "protocol"', async ({ frame }) => {
    const { server, seen } = await open();
    server.sendRaw(frame);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol', retryable: false });
    expect(await server.closed).toBe(1000);
  });
});
