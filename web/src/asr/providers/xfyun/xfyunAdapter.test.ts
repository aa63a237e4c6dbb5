import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startXfyunFake, xfyunAction, xfyunResult } from '../../../../../e2e/fakes/xfyunFake.js';
import type { FakeConnection, WsFake } from '../../../../../e2e/fakes/wsFake.js';
import type { AuthRecord, ConnectOptions } from '../../adapter';
import { collect, pcmFrame } from '../../testing/collect';
import { ManualClock } from '../../testing/manualClock';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { createXfyunAdapter, xfyunError } from './xfyunAdapter';

const APP_ID = 'a1b2c3d4';
const API_KEY = 'xfyun-api-key-0123456789';
const AUTH: AuthRecord = { kind: 'apiKey', key: JSON.stringify({ appId: APP_ID, apiKey: API_KEY }) };
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };

let fake: WsFake;

beforeEach(async () => {
  fake = await startXfyunFake({ appId: APP_ID, apiKey: API_KEY });
});

afterEach(async () => {
  await fake.stop();
});

async function open(options: ConnectOptions = OPTIONS, auth: AuthRecord = AUTH, clock?: ManualClock) {
  const adapter = createXfyunAdapter(nodeEnvironment({ endpoints: { xfyun: fake.origin }, ...(clock ? { clock } : {}) }));
  const connection = await adapter.connect(auth, options);
  const seen = collect(connection);
  const server = await fake.nextConnection();
  return { connection, server, seen };
}

describe('xfyun: connecting', () => {
  it.each<{ name: string; options: ConnectOptions; expected: Record<string, string | null> }>([
    { name: 'the defaults', options: OPTIONS, expected: { appid: APP_ID, lang: 'en', pd: 'edu', roleType: null } },
    { name: 'speakers and a model', options: { ...OPTIONS, speakers: true, model: 'cn' }, expected: { appid: APP_ID, lang: 'cn', pd: 'edu', roleType: '2' } },
  ])('signs an address the service accepts, with $name', async ({ options, expected }) => {
    const { server, seen } = await open(options);
    for (const [name, value] of Object.entries(expected)) expect(server.handshake.query.get(name)).toBe(value);
    expect(server.handshake.path).toBe('/v1/ws');
    expect(server.handshake.query.toString()).not.toContain(API_KEY);
    expect(server.violations).toEqual([]);
    // The service greeted with "started": nothing to report.
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(seen.events).toEqual([]);
  });

  it('a wrong API key is refused by the service as "auth"', async () => {
    const { seen } = await open(OPTIONS, { kind: 'apiKey', key: JSON.stringify({ appId: APP_ID, apiKey: 'wrong' }) });
    expect(await seen.next('error')).toEqual({ type: 'error', code: 'auth', retryable: false, message: 'auth: xfyun code=10105' });
  });

  it.each<{ name: string; auth: AuthRecord }>([
    { name: 'a plain key', auth: { kind: 'apiKey', key: API_KEY } },
    { name: 'no API key', auth: { kind: 'apiKey', key: JSON.stringify({ appId: APP_ID }) } },
    { name: 'a gateway token', auth: { kind: 'token', token: 'temporary', expiresAt: Date.now() + 60_000 } },
  ])('fails with "auth" before any traffic for $name', async ({ auth }) => {
    const adapter = createXfyunAdapter(nodeEnvironment({ endpoints: { xfyun: fake.origin } }));
    await expect(adapter.connect(auth, OPTIONS)).rejects.toMatchObject({ code: 'auth', retryable: false });
    expect(fake.connections.length + fake.refused.length).toBe(0);
  });
});

describe('xfyun: the stream', () => {
  it('regroups frames into 40 ms chunks; close sends the rest, then a binary {"end":true}', async () => {
    const { connection, server, seen } = await open();
    for (let i = 0; i < 5; i += 1) connection.send(pcmFrame(i));
    await server.waitFor((c) => c.binaries.length === 2, 'two chunks');
    await connection.close();
    expect(server.binaries.map((chunk) => chunk.length)).toEqual([1280, 1280, 640, 12]);
    expect(server.binaries[3]!.toString('utf8')).toBe('{"end":true}');
    expect(server.texts).toEqual([]);
    expect(await server.closed).toBe(1000);
    expect(seen.events).toEqual([]);
    expect(server.violations).toEqual([]);
  });

  it('a 30 s replay leaves at no more than twice real time', async () => {
    const clock = new ManualClock();
    const { connection, server } = await open(OPTIONS, AUTH, clock);
    for (let i = 0; i < 1500; i += 1) connection.send(pcmFrame(i));
    await server.waitFor((c) => c.binaries.length === 15, 'the first 600 ms');
    clock.advance(10_000);
    // 200 ms of audio per 100 ms: five 40 ms chunks each time.
    await server.waitFor((c) => c.binaries.length === 515, 'ten seconds of pacing');
    clock.advance(4_700);
    await server.waitFor((c) => c.binaries.length === 750, 'the whole replay');
  });

  it('partials, then a final with words, speaker and an endpoint; roles hold until they change', async () => {
    const { server, seen } = await open({ ...OPTIONS, speakers: true });
    server.sendJson(xfyunResult({ final: false, bg: 500, ed: 0, words: [{ w: 'Hello', wb: 10, we: 40, rl: '1' }] }));
    server.sendJson(
      xfyunResult({
        final: true,
        bg: 500,
        ed: 1500,
        words: [
          { w: '，', wp: 'p', wb: 0, we: 0 },
          { w: 'Hello', wb: 10, we: 40, rl: '1' },
          { w: ',', wp: 'p', wb: 40, we: 40 },
          { w: 'world', wb: 50, we: 90 },
          { w: '.', wp: 'p', wb: 90, we: 90 },
        ],
      }),
    );
    server.sendJson(xfyunResult({ final: true, bg: 1600, ed: 2400, words: [{ w: '你好', wb: 0, we: 30, rl: '0' }, { w: '世界', wb: 30, we: 70 }, { w: '。', wp: 'p', wb: 70, we: 70 }] }));
    server.sendJson(xfyunResult({ final: true, bg: 2500, ed: 3000, words: [{ w: 'Yes', wb: 0, we: 30, rl: '2' }] }));
    server.sendJson(xfyunAction('result', '0', JSON.stringify({ biz: 'trans', src: 'Yes', dst: '是', isEnd: true })));
    server.sendJson(xfyunResult({ final: false, bg: 3100, ed: 0, words: [] }));
    await seen.next('partial', 2);
    expect(seen.events).toEqual([
      { type: 'partial', text: 'Hello', startMs: 500, endMs: 900 },
      {
        type: 'final',
        text: 'Hello, world.',
        startMs: 500,
        endMs: 1500,
        words: [
          { text: 'Hello,', startMs: 600, endMs: 900 },
          { text: 'world.', startMs: 1000, endMs: 1400 },
        ],
        speaker: '1',
      },
      { type: 'endpoint', tMs: 1500 },
      {
        type: 'final',
        text: '你好世界。',
        startMs: 1600,
        endMs: 2400,
        words: [
          { text: '你好', startMs: 1600, endMs: 1900 },
          { text: '世界。', startMs: 1900, endMs: 2300 },
        ],
        speaker: '1',
      },
      { type: 'endpoint', tMs: 2400 },
      { type: 'final', text: 'Yes', startMs: 2500, endMs: 3000, words: [{ text: 'Yes', startMs: 2500, endMs: 2800 }], speaker: '2' },
      { type: 'endpoint', tMs: 3000 },
      { type: 'partial', text: '', startMs: 3100, endMs: 3100 },
    ]);
  });

  it('without speakers, finals carry no speaker even when roles arrive', async () => {
    const { server, seen } = await open();
    server.sendJson(xfyunResult({ final: true, bg: 0, ed: 800, words: [{ w: 'Hi', wb: 0, we: 30, rl: '1' }] }));
    expect(await seen.next('final')).not.toHaveProperty('speaker');
  });

  it('close gives up after 1 s when the service never closes', async () => {
    await fake.stop();
    fake = await startXfyunFake({ appId: APP_ID, apiKey: API_KEY, finishOnEnd: false });
    const clock = new ManualClock();
    const { connection, server } = await open(OPTIONS, AUTH, clock);
    const closing = connection.close();
    await server.waitFor((c) => c.binaries.length === 1, 'the end frame');
    clock.advance(1000);
    await closing;
    expect(await server.closed).toBe(1000);
  });
});

describe('xfyun: errors and hostile input', () => {
  it.each([
    [10105, 'auth', false],
    [10110, 'quota', false],
    [10800, 'quota', true],
    [10106, 'protocol', false],
    [10107, 'protocol', false],
    [10700, 'network', true],
    [16003, 'network', true],
  ] as const)('code %i is "%s" (retryable %s)', (code, expected, retryable) => {
    expect(xfyunError(code)).toMatchObject({ code: expected, retryable });
  });

  it.each<{ name: string; message: Record<string, unknown>; expected: string }>([
    { name: 'an error action', message: xfyunAction('error', '10800', ''), expected: 'quota: xfyun code=10800' },
    { name: 'a result with a code', message: xfyunAction('result', '10110', ''), expected: 'quota: xfyun code=10110' },
    { name: 'a numeric code', message: { ...xfyunAction('error', '0', ''), code: 10700 }, expected: 'network: xfyun code=10700' },
  ])('$name fails the connection once', async ({ message, expected }) => {
    const { server, seen } = await open();
    server.sendJson(message);
    server.sendJson(xfyunAction('error', '10105', ''));
    expect((await seen.next('error')).message).toBe(expected);
    expect(await server.closed).toBe(1000);
    expect(seen.of('error')).toHaveLength(1);
  });

  const good = xfyunResult({ final: true, bg: 0, ed: 500, words: [{ w: 'a', wb: 0, we: 10 }] });
  const st = (JSON.parse(good['data'] as string) as { cn: { st: Record<string, unknown> } }).cn.st;
  const withSt = (changes: Record<string, unknown>) => ({ ...good, data: JSON.stringify({ cn: { st: { ...st, ...changes } } }) });
  const ws = (st['rt'] as Array<{ ws: Array<Record<string, unknown>> }>)[0]!.ws[0]!;
  it.each<{ name: string; message: unknown }>([
    { name: 'no action', message: { code: '0', data: '' } },
    { name: 'a code that is not a number', message: { ...good, code: 'ok' } },
    { name: 'data that is not JSON text', message: { ...good, data: '{"cn":' } },
    { name: 'data as an object', message: { ...good, data: { cn: { st } } } },
    { name: 'an unknown sentence type', message: withSt({ type: '2' }) },
    { name: 'a start that is not a number', message: withSt({ bg: 'soon' }) },
    { name: 'a final ending before it starts', message: withSt({ bg: '900', ed: '100' }) },
    { name: 'a word ending before it starts', message: withSt({ rt: [{ ws: [{ ...ws, wb: 20, we: 10 }] }] }) },
    { name: 'a word slot without candidates', message: withSt({ rt: [{ ws: [{ ...ws, cw: [] }] }] }) },
    { name: 'a word as a number', message: withSt({ rt: [{ ws: [{ ...ws, cw: [{ w: 1, wp: 'n' }] }] }] }) },
  ])('$name fails the connection with "protocol"', async ({ message }) => {
    const { server, seen } = await open();
    server.sendJson(message);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol', retryable: false });
    expect(await server.closed).toBe(1000);
  });

  it.each<{ name: string; send: (server: FakeConnection) => void }>([
    { name: 'text that is not JSON', send: (server) => server.sendRaw('action=result') },
    { name: 'binary garbage', send: (server) => server.sendRaw(Buffer.alloc(16, 0x7f)) },
  ])('$name fails the connection with "protocol"', async ({ send }) => {
    const { server, seen } = await open();
    send(server);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol' });
    expect(await server.closed).toBe(1000);
  });
});
