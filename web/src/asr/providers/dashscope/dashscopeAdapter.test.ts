import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { dashscopeEvent, dashscopeResult, startDashscopeFake, type DashscopeFakeOptions } from '../../../../../e2e/fakes/dashscopeFake.js';
import { jsonObject, type FakeConnection, type WsFake } from '../../../../../e2e/fakes/wsFake.js';
import type { AuthRecord, ConnectOptions } from '../../adapter';
import type { AsrEnvironment } from '../../environment';
import { collect, pcmFrame } from '../../testing/collect';
import { ManualClock } from '../../testing/manualClock';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { createDashscopeAdapter, dashscopeError } from './dashscopeAdapter';
import { dashscopeOrigin } from './dashscopeOrigin';

const KEY = 'sk-dashscope-0123456789';
const AUTH: AuthRecord = { kind: 'apiKey', key: KEY };
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };

let fake: WsFake;

async function restart(options: Omit<DashscopeFakeOptions, 'keys'> = {}) {
  await fake?.stop();
  fake = await startDashscopeFake({ keys: [KEY], ...options });
}

beforeEach(() => restart());

afterEach(async () => {
  await fake.stop();
});

function environment(clock?: ManualClock): AsrEnvironment {
  return nodeEnvironment({ endpoints: { dashscope: fake.origin }, ...(clock ? { clock } : {}) });
}

async function open(options: ConnectOptions = OPTIONS, auth: AuthRecord = AUTH, clock?: ManualClock) {
  const connection = await createDashscopeAdapter(environment(clock)).connect(auth, options);
  const seen = collect(connection);
  const server = await fake.nextConnection();
  return { connection, server, seen };
}

const request = (server: FakeConnection) => jsonObject(server.texts[0] ?? '') as { header: Record<string, unknown>; payload: Record<string, unknown> };

describe('dashscope: connecting', () => {
  it('sends the key as a bearer header through the host socket and starts a duplex task', async () => {
    const { server } = await open({ ...OPTIONS, extra: { vocabulary_id: 'vocab-1' } });
    expect(server.handshake.headers.authorization).toBe(`bearer ${KEY}`);
    expect(server.handshake.path).toBe('/api-ws/v1/inference');
    const { header, payload } = request(server);
    expect(header).toEqual({ action: 'run-task', task_id: expect.stringMatching(/^[0-9a-f]{32}$/) as unknown, streaming: 'duplex' });
    expect(payload).toEqual({
      task_group: 'audio',
      task: 'asr',
      function: 'recognition',
      model: 'fun-asr-realtime',
      parameters: { format: 'pcm', sample_rate: 16000, max_sentence_silence: 800, vocabulary_id: 'vocab-1' },
      input: {},
    });
    expect(JSON.stringify(request(server))).not.toContain(KEY);
    expect(server.violations).toEqual([]);
  });

  it('paraformer models get the language as a hint', async () => {
    const { server } = await open({ ...OPTIONS, model: 'paraformer-realtime-v2' });
    expect(request(server).payload['parameters']).toMatchObject({ language_hints: ['en'] });
  });

  it.each<{ workspace: string | undefined; origin: string | null }>([
    { workspace: undefined, origin: 'wss://dashscope.aliyuncs.com' },
    { workspace: 'ws-abcd1234', origin: 'wss://ws-abcd1234.cn-beijing.maas.aliyuncs.com' },
    { workspace: 'ws-abc', origin: null },
    { workspace: 'https://ws-abcd1234.cn-beijing.maas.aliyuncs.com/', origin: 'wss://ws-abcd1234.cn-beijing.maas.aliyuncs.com' },
    { workspace: 'evil.example.com', origin: null },
    { workspace: 'wss://aliyuncs.com.evil.example', origin: null },
  ])('a workspace of $workspace answers on $origin', ({ workspace, origin }) => {
    const choice = dashscopeOrigin(workspace);
    expect(choice.ok ? choice.origin : null).toBe(origin);
  });

  it.each<{ name: string; auth: AuthRecord }>([
    { name: 'an empty key', auth: { kind: 'apiKey', key: ' ' } },
    { name: 'a workspace outside the provider', auth: { kind: 'apiKey', key: JSON.stringify({ apiKey: KEY, workspace: 'evil.example.com' }) } },
    { name: 'a gateway token', auth: { kind: 'token', token: 'temporary', expiresAt: Date.now() + 60_000 } },
  ])('fails with "auth" before any traffic for $name', async ({ auth }) => {
    await expect(createDashscopeAdapter(environment()).connect(auth, OPTIONS)).rejects.toMatchObject({ code: 'auth', retryable: false });
    expect(fake.connections.length + fake.refused.length).toBe(0);
  });

  it('without the host socket facility the adapter is "unsupported"', async () => {
    const pageOnly = nodeEnvironment({ endpoints: { dashscope: fake.origin }, hostSocket: false });
    await expect(createDashscopeAdapter(pageOnly).connect(AUTH, OPTIONS)).rejects.toMatchObject({ code: 'unsupported' });
  });

  it('a refused key is a retryable network failure', async () => {
    await expect(createDashscopeAdapter(environment()).connect({ kind: 'apiKey', key: 'sk-wrong' }, OPTIONS)).rejects.toMatchObject({ code: 'network', retryable: true });
    expect(fake.refused).toHaveLength(1);
  });

  it.each([
    ['InvalidApiKey', 'auth', false],
    ['Arrearage', 'quota', false],
    ['Throttling.RateQuota', 'quota', true],
  ] as const)('a task that fails to start with %s fails the connect as "%s"', async (code, expected, retryable) => {
    await restart({ onRunTask: { failWith: code } });
    await expect(createDashscopeAdapter(environment()).connect(AUTH, OPTIONS)).rejects.toMatchObject({ code: expected, retryable, message: `${expected}: dashscope ${code}` });
  });

  it('a service that never starts the task fails the connect after 10 s and closes', async () => {
    await restart({ onRunTask: 'silent' });
    const clock = new ManualClock();
    const connecting = createDashscopeAdapter(environment(clock)).connect(AUTH, OPTIONS);
    const server = await fake.nextConnection();
    await server.waitFor((c) => c.texts.length === 1, 'run-task');
    clock.advance(9_999);
    clock.advance(1);
    await expect(connecting).rejects.toMatchObject({ code: 'network', retryable: true });
    expect(await server.closed).toBe(1000);
  });

  it('an abort while waiting for the task fails with "network: aborted"', async () => {
    await restart({ onRunTask: 'silent' });
    const abort = new AbortController();
    const connecting = createDashscopeAdapter(environment()).connect(AUTH, OPTIONS, abort.signal);
    const server = await fake.nextConnection();
    await server.waitFor((c) => c.texts.length === 1, 'run-task');
    abort.abort();
    await expect(connecting).rejects.toMatchObject({ code: 'network', message: 'network: aborted' });
  });
});

describe('dashscope: the stream', () => {
  it('regroups frames into 100 ms chunks; close sends the rest, then finish-task, and waits for task-finished', async () => {
    const { connection, server, seen } = await open();
    for (let i = 0; i < 12; i += 1) connection.send(pcmFrame(i));
    await server.waitFor((c) => c.binaries.length === 2, 'two chunks');
    await connection.close();
    expect(server.binaries.map((chunk) => chunk.length)).toEqual([3200, 3200, 1280]);
    const taskId = request(server).header['task_id'];
    expect(jsonObject(server.texts[1]!)).toEqual({ header: { action: 'finish-task', task_id: taskId, streaming: 'duplex' }, payload: { input: {} } });
    expect(await server.closed).toBe(1000);
    expect(seen.events).toEqual([]);
    expect(server.violations).toEqual([]);
  });

  it('partials until the sentence ends, then a final with punctuated words and an endpoint; heartbeats are skipped', async () => {
    const { connection, server, seen } = await open();
    server.sendJson(dashscopeResult({ begin: 200, end: null, text: 'hello', sentenceEnd: false, words: [{ text: 'hello', begin: 200, end: 600 }] }));
    server.sendJson(dashscopeResult({ begin: 0, end: 0, text: '', sentenceEnd: false, heartbeat: true }));
    server.sendJson(
      dashscopeResult({
        begin: 200,
        end: 1400,
        text: 'Hello, world.',
        sentenceEnd: true,
        words: [
          { text: 'Hello', begin: 200, end: 600, punctuation: ',' },
          { text: ' world', begin: 700, end: 1300, punctuation: '.' },
        ],
      }),
    );
    server.sendJson(dashscopeResult({ begin: 1500, end: 1900, text: '', sentenceEnd: true }));
    await seen.next('partial', 2);
    expect(seen.events).toEqual([
      { type: 'partial', text: 'hello', startMs: 200, endMs: 600 },
      {
        type: 'final',
        text: 'Hello, world.',
        startMs: 200,
        endMs: 1400,
        words: [
          { text: 'Hello,', startMs: 200, endMs: 600 },
          { text: ' world.', startMs: 700, endMs: 1300 },
        ],
      },
      { type: 'endpoint', tMs: 1400 },
      { type: 'partial', text: '', startMs: 1900, endMs: 1900 },
    ]);
    expect(connection.committedMs?.()).toBe(1900);
  });

  it('close gives up after 1 s when task-finished never comes', async () => {
    await restart({ finishOnEnd: false });
    const clock = new ManualClock();
    const { connection, server } = await open(OPTIONS, AUTH, clock);
    const closing = connection.close();
    await server.waitFor((c) => c.texts.length === 2, 'finish-task');
    clock.advance(1000);
    await closing;
    expect(await server.closed).toBe(1000);
  });
});

describe('dashscope: errors and hostile input', () => {
  it.each([
    ['Unpurchased', 'quota', false],
    ['Model.NotActivated', 'quota', false],
    ['InvalidApiKey', 'auth', false],
    ['AccessDenied.Unpurchased', 'quota', false],
    ['Forbidden', 'auth', false],
    ['Throttling', 'quota', true],
    ['TooManyRequests', 'quota', true],
    ['ConcurrencyLimitExceeded', 'quota', true],
    ['InsufficientBalance', 'quota', false],
    ['InvalidParameter', 'protocol', false],
    ['ModelNotFound', 'protocol', false],
    ['InternalError', 'network', true],
    ['', 'network', true],
  ] as const)('%j is "%s" (retryable %s)', (code, expected, retryable) => {
    expect(dashscopeError(code)).toMatchObject({ code: expected, retryable });
  });

  it('task-failed during the stream fails the connection once and closes it', async () => {
    const { server, seen } = await open();
    server.sendJson({ header: { task_id: 'x', event: 'task-failed', error_code: 'ResponseTimeout', error_message: KEY }, payload: {} });
    expect(await seen.next('error')).toEqual({ type: 'error', code: 'network', retryable: true, message: 'network: dashscope ResponseTimeout' });
    expect(await server.closed).toBe(1000);
  });

  it('a close is reported as closed', async () => {
    const { server, seen } = await open();
    server.close(1011);
    expect(await seen.next('closed')).toEqual({ type: 'closed', reason: 'code=1011' });
  });

  const good = dashscopeResult({ begin: 0, end: 500, text: 'a', sentenceEnd: true, words: [{ text: 'a', begin: 0, end: 500 }] });
  const sentence = (good['payload'] as { output: { sentence: Record<string, unknown> } }).output.sentence;
  const withSentence = (changes: Record<string, unknown>) => dashscopeEvent('x', 'result-generated', { output: { sentence: { ...sentence, ...changes } } });
  it.each<{ name: string; message: unknown }>([
    { name: 'no header', message: { payload: {} } },
    { name: 'an event as a number', message: { header: { event: 3 }, payload: {} } },
    { name: 'a result without output', message: dashscopeEvent('x', 'result-generated') },
    { name: 'a text as a list', message: withSentence({ text: ['a'] }) },
    { name: 'sentence_end as text', message: withSentence({ sentence_end: 'true' }) },
    { name: 'a sentence ending before it begins', message: withSentence({ begin_time: 900, end_time: 100 }) },
    { name: 'a negative begin', message: withSentence({ begin_time: -1 }) },
    { name: 'a word ending before it begins', message: withSentence({ words: [{ text: 'a', begin_time: 400, end_time: 100, punctuation: '' }] }) },
    { name: 'punctuation as a number', message: withSentence({ words: [{ text: 'a', begin_time: 0, end_time: 100, punctuation: 0 }] }) },
  ])('$name fails the connection with "protocol"', async ({ message }) => {
    const { server, seen } = await open();
    server.sendJson(message);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol', retryable: false });
    expect(await server.closed).toBe(1000);
  });

  it.each<{ name: string; send: (server: FakeConnection) => void }>([
    { name: 'text that is not JSON', send: (server) => server.sendRaw('task-started') },
    { name: 'binary garbage', send: (server) => server.sendRaw(Buffer.alloc(16, 0x01)) },
  ])('$name fails the connection with "protocol"', async ({ send }) => {
    const { server, seen } = await open();
    send(server);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol' });
    expect(await server.closed).toBe(1000);
  });
});
