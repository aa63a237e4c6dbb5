import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startTencentFake, tencentResult } from '../../../../../e2e/fakes/tencentFake.js';
import type { FakeConnection, WsFake } from '../../../../../e2e/fakes/wsFake.js';
import type { AuthRecord, ConnectOptions } from '../../adapter';
import { hmacBase64 } from '../../signing/hmac';
import { collect, pcmFrame } from '../../testing/collect';
import { ManualClock } from '../../testing/manualClock';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { createTencentAdapter, tencentError } from './tencentAdapter';
import { tencentSignedText } from './tencentUrl';

const APP_ID = '1259228442';
const SECRET_ID = 'AKIDtestsecretid0001';
const SECRET_KEY = 'tencent-secret-key-0123';
const CREDENTIAL = JSON.stringify({ appId: APP_ID, secretId: SECRET_ID, secretKey: SECRET_KEY });
const AUTH: AuthRecord = { kind: 'apiKey', key: CREDENTIAL };
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };

let fake: WsFake;

beforeEach(async () => {
  fake = await startTencentFake({ appId: APP_ID, secretId: SECRET_ID, secretKey: SECRET_KEY });
});

afterEach(async () => {
  await fake.stop();
});

async function open(options: ConnectOptions = OPTIONS, auth: AuthRecord = AUTH, clock?: ManualClock) {
  const adapter = createTencentAdapter(nodeEnvironment({ endpoints: { tencent: fake.origin }, ...(clock ? { clock } : {}) }));
  const connection = await adapter.connect(auth, options);
  // Listening before anything else: the service may speak in the same turn as the socket opens.
  const seen = collect(connection);
  const server = await fake.nextConnection();
  return { connection, server, seen };
}

function frames(count: number): Int16Array[] {
  return Array.from({ length: count }, (_, i) => pcmFrame(i));
}

describe('tencent: connecting', () => {
  it('signs the documented example to the documented signature', async () => {
    // Tencent's own worked example for the realtime address.
    const text = tencentSignedText('asr.cloud.tencent.com', '/asr/v2/1259228442', {
      voice_id: 'RnKu9FODFHK5FPpsrN',
      timestamp: '1592294092',
      secretid: 'AKIDoQq1zhZMN8dv0psmvud6OUKuGPO7pu0r',
      nonce: '1592294092123',
      needvad: '1',
      filter_punc: '1',
      filter_modal: '1',
      filter_dirty: '1',
      expired: '1592380492',
      engine_model_type: '16k_zh',
      voice_format: '1',
    });
    expect(await hmacBase64('SHA-1', 'kFpwoX5RYQ2SkqpeHgqmSzHK7h3A2fni', text)).toBe('HepdTRX6u155qIPKNKC+3U0j1N0=');
  });

  it('opens a signed address the service accepts, with the documented parameters', async () => {
    const { server } = await open({ ...OPTIONS, keyterms: ['TLB', 'page table', 'a|b', 'x'.repeat(31), 'tlb', 'Kernel'] });
    expect(server.handshake.path).toBe(`/asr/v2/${APP_ID}`);
    const query = Object.fromEntries(server.handshake.query.entries());
    expect(query).toMatchObject({ engine_model_type: '16k_en', voice_format: '1', needvad: '1', word_info: '2', hotword_list: 'TLB|10,Kernel|10' });
    expect(Number(query['expired']) - Number(query['timestamp'])).toBe(3600);
    expect(query['nonce']).toMatch(/^[1-9]\d{8}$/);
    expect(JSON.stringify(query)).not.toContain(SECRET_KEY);
    expect(server.violations).toEqual([]);
  });

  it('a large model gets no word times', async () => {
    const { server } = await open({ ...OPTIONS, model: '16k_zh_large' });
    expect(server.handshake.query.get('engine_model_type')).toBe('16k_zh_large');
    expect(server.handshake.query.get('word_info')).toBeNull();
    expect(server.violations).toEqual([]);
  });

  it('a wrong secret key is refused by the service as "auth"', async () => {
    const auth: AuthRecord = { kind: 'apiKey', key: JSON.stringify({ appId: APP_ID, secretId: SECRET_ID, secretKey: 'wrong-key' }) };
    const { seen } = await open(OPTIONS, auth);
    expect(await seen.next('error')).toEqual({ type: 'error', code: 'auth', retryable: false, message: 'auth: tencent code=4002' });
  });

  it.each<{ name: string; auth: AuthRecord }>([
    { name: 'a plain key', auth: { kind: 'apiKey', key: 'just-a-key' } },
    { name: 'no secret key', auth: { kind: 'apiKey', key: JSON.stringify({ appId: APP_ID, secretId: SECRET_ID }) } },
    { name: 'an app id with letters', auth: { kind: 'apiKey', key: JSON.stringify({ appId: 'abc', secretId: SECRET_ID, secretKey: SECRET_KEY }) } },
    { name: 'a gateway token', auth: { kind: 'token', token: 'temporary', expiresAt: Date.now() + 60_000 } },
  ])('fails with "auth" before any traffic for $name', async ({ auth }) => {
    const adapter = createTencentAdapter(nodeEnvironment({ endpoints: { tencent: fake.origin } }));
    await expect(adapter.connect(auth, OPTIONS)).rejects.toMatchObject({ code: 'auth', retryable: false });
    expect(fake.connections.length + fake.refused.length).toBe(0);
  });
});

describe('tencent: the stream', () => {
  it('regroups frames into 200 ms chunks; close sends the rest, then {"type":"end"}, and waits for final', async () => {
    const { connection, server, seen } = await open();
    for (const frame of frames(25)) connection.send(frame);
    await server.waitFor((c) => c.binaries.length === 2, 'two chunks');
    expect(server.binaries.map((chunk) => chunk.length)).toEqual([6400, 6400]);
    expect(server.binaries[0]!.subarray(0, 640)).toEqual(Buffer.from(pcmFrame(0).buffer));
    await connection.close();
    expect(server.binaries.map((chunk) => chunk.length)).toEqual([6400, 6400, 3200]);
    expect(server.texts).toEqual(['{"type":"end"}']);
    expect(await server.closed).toBe(1000);
    expect(seen.events).toEqual([]);
    expect(server.violations).toEqual([]);
  });

  it('a 30 s replay leaves at no more than twice real time and drains in about 15 s', async () => {
    const clock = new ManualClock();
    const { connection, server } = await open(OPTIONS, AUTH, clock);
    for (const frame of frames(1500)) connection.send(frame);
    expect(connection.drainMs?.()).toBe(14_700);
    await server.waitFor((c) => c.binaries.length === 3, 'the first burst');
    clock.advance(10_000);
    // 600 ms at once, then 200 ms of audio per 100 ms.
    await server.waitFor((c) => c.binaries.length === 103, 'ten seconds of pacing');
    clock.advance(4_700);
    await server.waitFor((c) => c.binaries.length === 150, 'the whole replay');
    expect(connection.drainMs?.()).toBe(0);
  });

  it('partials while a sentence grows, then one final with words and an endpoint; final 1 ends the stream', async () => {
    const { connection, server, seen } = await open();
    server.sendJson(tencentResult({ sliceType: 0, index: 0, start: 0, end: 400, text: 'the' }));
    server.sendJson(tencentResult({ sliceType: 1, index: 0, start: 0, end: 900, text: 'the kernel' }));
    const words = [
      { word: 'The', start: 100, end: 300 },
      { word: 'kernel.', start: 300, end: 900 },
    ];
    server.sendJson(tencentResult({ sliceType: 2, index: 0, start: 0, end: 1000, text: 'The kernel.', words }));
    server.sendJson(tencentResult({ sliceType: 2, index: 0, start: 0, end: 1000, text: 'The kernel.', words }));
    server.sendJson(tencentResult({ sliceType: 2, index: 1, start: 1000, end: 1500, text: ' ' }));
    await seen.next('partial', 3);
    expect(seen.events).toEqual([
      { type: 'partial', text: 'the', startMs: 0, endMs: 400 },
      { type: 'partial', text: 'the kernel', startMs: 0, endMs: 900 },
      {
        type: 'final',
        text: 'The kernel.',
        startMs: 0,
        endMs: 1000,
        words: [
          { text: 'The', startMs: 100, endMs: 300 },
          { text: 'kernel.', startMs: 300, endMs: 900 },
        ],
      },
      { type: 'endpoint', tMs: 1000 },
      { type: 'partial', text: '', startMs: 1500, endMs: 1500 },
    ]);
    expect(connection.committedMs?.()).toBe(1500);
    const closing = connection.close();
    await closing;
    expect(server.texts).toEqual(['{"type":"end"}']);
  });

  it('finalise sends nothing: the service has no such request', async () => {
    const { connection, server } = await open();
    connection.finalize();
    connection.send(pcmFrame());
    await connection.close();
    expect(server.texts).toEqual(['{"type":"end"}']);
  });

  it('close gives up after 3 s when the service never answers the end', async () => {
    await fake.stop();
    fake = await startTencentFake({ appId: APP_ID, secretId: SECRET_ID, secretKey: SECRET_KEY, finishOnEnd: false });
    const clock = new ManualClock();
    const { connection, server } = await open(OPTIONS, AUTH, clock);
    let closed = false;
    const closing = connection.close().then(() => (closed = true));
    await server.waitFor((c) => c.texts.length === 1, 'the end message');
    clock.advance(2_999);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(closed).toBe(false);
    clock.advance(1);
    await closing;
    expect(await server.closed).toBe(1000);
  });
});

describe('tencent: errors and hostile input', () => {
  it.each([
    [4002, 'auth', false],
    [4003, 'auth', false],
    [4004, 'quota', false],
    [4005, 'quota', false],
    [4006, 'quota', true],
    [4001, 'protocol', false],
    [4007, 'protocol', false],
    [4010, 'protocol', false],
    [6001, 'protocol', false],
    [4008, 'network', true],
    [5000, 'network', true],
  ] as const)('code %i is "%s" (retryable %s)', (code, expected, retryable) => {
    expect(tencentError(code)).toMatchObject({ code: expected, retryable });
  });

  it('a code in a message fails the connection once and closes it', async () => {
    const { server, seen } = await open();
    server.sendJson({ code: 4008, message: `timeout ${SECRET_KEY}`, voice_id: 'x' });
    server.sendJson({ code: 4005, message: 'arrears', voice_id: 'x' });
    expect(await seen.next('error')).toEqual({ type: 'error', code: 'network', retryable: true, message: 'network: tencent code=4008' });
    expect(await server.closed).toBe(1000);
    expect(seen.of('error')).toHaveLength(1);
  });

  it.each([1000, 1006, 4000])('a close with %i is reported as closed', async (code) => {
    const { server, seen } = await open();
    server.close(code === 1006 ? 1011 : code);
    await seen.next('closed');
    expect(seen.events).toEqual([{ type: 'closed', reason: `code=${code === 1006 ? 1011 : code}` }]);
  });

  const good = tencentResult({ sliceType: 2, index: 0, start: 0, end: 500, text: 'a', words: [{ word: 'a', start: 0, end: 500 }] });
  const result = good['result'] as Record<string, unknown>;
  it.each<{ name: string; message: unknown }>([
    { name: 'no code', message: { result } },
    { name: 'a code as text', message: { ...good, code: '0' } },
    { name: 'an unknown slice type', message: { ...good, result: { ...result, slice_type: 3 } } },
    { name: 'a text as a number', message: { ...good, result: { ...result, voice_text_str: 7 } } },
    { name: 'a sentence ending before it starts', message: { ...good, result: { ...result, start_time: 900, end_time: 100 } } },
    { name: 'a negative start', message: { ...good, result: { ...result, start_time: -5 } } },
    { name: 'a word ending before it starts', message: { ...good, result: { ...result, word_list: [{ word: 'a', start_time: 400, end_time: 100 }] } } },
    { name: 'word_list as an object', message: { ...good, result: { ...result, word_list: {} } } },
    { name: 'final as true', message: { code: 0, final: true } },
  ])('$name fails the connection with "protocol"', async ({ message }) => {
    const { server, seen } = await open();
    server.sendJson(message);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol', retryable: false });
    expect(await server.closed).toBe(1000);
  });

  it.each<{ name: string; send: (server: FakeConnection) => void }>([
    { name: 'text that is not JSON', send: (server) => server.sendRaw('{"code":0,') },
    { name: 'binary garbage', send: (server) => server.sendRaw(Buffer.alloc(32, 0xfe)) },
  ])('$name fails the connection with "protocol"', async ({ send }) => {
    const { server, seen } = await open();
    send(server);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol' });
    expect(await server.closed).toBe(1000);
  });
});
