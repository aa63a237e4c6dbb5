import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { sonioxConfigOf, startSonioxFake } from '../../../../../e2e/fakes/sonioxFake.js';
import type { FakeConnection, WsFake } from '../../../../../e2e/fakes/wsFake.js';
import type { AuthRecord, ConnectOptions, ContextReport } from '../../adapter';
import { ManualClock } from '../../testing/manualClock';
import { collect, pcmFrame } from '../../testing/collect';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { createSonioxAdapter } from './sonioxAdapter';

const KEY = 'soniox-key-0123456789';
const TEMPORARY = 'temp-key-abcdef';
const AUTH: AuthRecord = { kind: 'apiKey', key: KEY };
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };
const LARGE_MESSAGE_WAIT_MS = 30_000;

let fake: WsFake;

beforeEach(async () => {
  fake = await startSonioxFake({ keys: [KEY, TEMPORARY] });
});

afterEach(async () => {
  await fake.stop();
});

async function open(options: ConnectOptions = OPTIONS, auth: AuthRecord = AUTH, clock?: ManualClock) {
  const adapter = createSonioxAdapter(nodeEnvironment({ endpoints: { soniox: fake.origin }, ...(clock ? { clock } : {}) }));
  const connection = await adapter.connect(auth, options);
  const server = await fake.nextConnection();
  await server.waitFor((c) => c.texts.length >= 1, 'the configuration');
  return { connection, server, seen: collect(connection) };
}

/** Every error event's message, to check that no credential leaks into one. */
function expectNoSecret(messages: readonly string[]) {
  for (const message of messages) {
    expect(message).not.toContain(KEY);
    expect(message).not.toContain(TEMPORARY);
  }
}

describe('soniox: connecting', () => {
  it.each<{ name: string; auth: AuthRecord; secret: string }>([
    { name: 'an API key', auth: AUTH, secret: KEY },
    { name: 'a gateway token', auth: { kind: 'token', token: TEMPORARY, expiresAt: Date.now() + 60_000 }, secret: TEMPORARY },
  ])('sends $name as the subprotocol pair, never in the configuration', async ({ auth, secret }) => {
    const { server } = await open(OPTIONS, auth);
    expect(server.handshake.path).toBe('/transcribe-websocket');
    expect(server.handshake.protocols).toEqual(['soniox-api-key', secret]);
    expect(JSON.stringify(sonioxConfigOf(server))).not.toContain(secret);
    expect(server.violations).toEqual([]);
  });

  it('a gateway token goes to the address it was issued for, not to the configured endpoint', async () => {
    const adapter = createSonioxAdapter(nodeEnvironment({ endpoints: { soniox: 'ws://127.0.0.1:9' } }));
    await adapter.connect({ kind: 'token', token: TEMPORARY, expiresAt: Date.now() + 60_000, wsUrl: `${fake.origin}/transcribe-websocket` }, OPTIONS);
    const server = await fake.nextConnection();
    expect(server.handshake.protocols).toEqual(['soniox-api-key', TEMPORARY]);
  });

  it.each<{ name: string; auth: AuthRecord }>([
    { name: 'an empty key', auth: { kind: 'apiKey', key: '  ' } },
    { name: 'a key a subprotocol cannot carry', auth: { kind: 'apiKey', key: 'temp:WYJ67 RBEF' } },
    { name: 'an empty gateway token', auth: { kind: 'token', token: '', expiresAt: Date.now() + 60_000 } },
  ])('fails with "auth" before any traffic on $name', async ({ auth }) => {
    const adapter = createSonioxAdapter(nodeEnvironment({ endpoints: { soniox: fake.origin } }));
    await expect(adapter.connect(auth, OPTIONS)).rejects.toMatchObject({ code: 'auth', retryable: false });
    expect(fake.connections).toHaveLength(0);
    expect(fake.refused).toHaveLength(0);
  });

  it('a refused handshake is a retryable network failure that does not quote the key', async () => {
    const adapter = createSonioxAdapter(nodeEnvironment({ endpoints: { soniox: fake.origin } }));
    const failure = await adapter.connect({ kind: 'apiKey', key: 'wrong-key' }, OPTIONS).catch((error: unknown) => error);
    expect(failure).toMatchObject({ code: 'network', retryable: true });
    expect((failure as Error).message).not.toContain('wrong-key');
  });

  it('an abort while the handshake hangs fails with "network: aborted"', async () => {
    // A listening socket that never answers the upgrade.
    const { createServer } = await import('node:net');
    const silent = createServer(() => undefined);
    await new Promise<void>((resolve) => silent.listen(0, '127.0.0.1', resolve));
    const port = (silent.address() as { port: number }).port;
    const adapter = createSonioxAdapter(nodeEnvironment({ endpoints: { soniox: `ws://127.0.0.1:${port}` } }));
    const abort = new AbortController();
    const pending = adapter.connect(AUTH, OPTIONS, abort.signal);
    setTimeout(() => abort.abort(), 50);
    await expect(pending).rejects.toMatchObject({ code: 'network', retryable: true, message: 'network: aborted' });
    silent.close();
  });

  it('sends the configuration first: model, audio, hints, speakers, context, translation, extra', async () => {
    const reports: ContextReport[] = [];
    const { server } = await open({
      ...OPTIONS,
      languageHints: ['en', 'zh'],
      speakers: true,
      targetLanguage: 'zh',
      keyterms: ['page table', 'TLB', 'tlb'],
      context: { topic: 'Virtual memory', domain: 'Operating systems', translationTerms: [{ source: 'page fault', target: '缺页' }] },
      onContext: (report) => reports.push(report),
      extra: { enable_language_identification: true },
    });
    expect(sonioxConfigOf(server)).toEqual({
      model: 'stt-rt-v6',
      audio_format: 's16le',
      sample_rate: 16000,
      num_channels: 1,
      language_hints: ['en', 'zh'],
      enable_endpoint_detection: true,
      enable_speaker_diarization: true,
      context: {
        general: [
          { key: 'domain', value: 'Operating systems' },
          { key: 'topic', value: 'Virtual memory' },
        ],
        translation_terms: [{ source: 'page fault', target: '缺页' }],
        terms: ['page table', 'TLB'],
      },
      translation: { type: 'one_way', target_language: 'zh' },
      enable_language_identification: true,
    });
    expect(reports).toEqual([
      expect.objectContaining({ provider: 'soniox', termsOffered: 3, termsSent: 2, translationTermsOffered: 1, translationTermsSent: 1, generalChars: 31, limit: 8000, budget: 6000 }),
    ]);
    expect(server.violations).toEqual([]);
  });

  it('a plain configuration has no context, no speakers and the language as its hint', async () => {
    const { server } = await open({ ...OPTIONS, model: 'stt-rt-v7' });
    const config = sonioxConfigOf(server);
    expect(config).toMatchObject({ model: 'stt-rt-v7', language_hints: ['en'] });
    expect(config).not.toHaveProperty('context');
    expect(config).not.toHaveProperty('enable_speaker_diarization');
    expect(config).not.toHaveProperty('translation');
  });
});

describe('soniox: the stream', () => {
  it('sends each frame as one binary message of 16-bit PCM', async () => {
    const { connection, server } = await open();
    connection.send(pcmFrame(1));
    connection.send(pcmFrame(2));
    await server.waitFor((c) => c.binaries.length === 2, 'two frames');
    expect(server.binaries.map((frame) => frame.length)).toEqual([640, 640]);
    expect(new Int16Array(server.binaries[1]!.buffer.slice(server.binaries[1]!.byteOffset, server.binaries[1]!.byteOffset + 640))).toEqual(pcmFrame(2));
    expect(server.violations).toEqual([]);
  });

  it('turns tokens into partial, final (words, speaker, language), endpoint and translation', async () => {
    const { connection, server, seen } = await open({ ...OPTIONS, speakers: true, targetLanguage: 'zh' });
    server.sendJson({
      tokens: [
        { text: ' The', start_ms: 100, end_ms: 300, confidence: 0.95, is_final: true, speaker: '1', language: 'en', translation_status: 'original' },
        { text: ' ker', start_ms: 300, end_ms: 500, confidence: 0.9, is_final: false, speaker: '1', language: 'en', translation_status: 'original' },
      ],
      final_audio_proc_ms: 300,
      total_audio_proc_ms: 500,
    });
    expect(await seen.next('partial')).toEqual({ type: 'partial', text: 'The ker', startMs: 100, endMs: 500, language: 'en' });
    server.sendJson({
      tokens: [
        { text: ' ker', start_ms: 300, end_ms: 500, confidence: 0.9, is_final: true, speaker: 1, language: 'en', translation_status: 'original' },
        { text: 'nel.', start_ms: 500, end_ms: 800, confidence: 0.8, is_final: true, speaker: 1, language: 'en', translation_status: 'original' },
        { text: '<end>', is_final: true },
        { text: '内核。', is_final: true, language: 'zh', translation_status: 'translation' },
      ],
      final_audio_proc_ms: 900,
    });
    await seen.next('endpoint');
    // The translation chunk goes first: it was complete before the finals were cut.
    expect(seen.events.slice(1)).toEqual([
      { type: 'translation', text: '内核。', refStartMs: 100, final: true },
      {
        type: 'final',
        text: 'The kernel.',
        startMs: 100,
        endMs: 800,
        words: [
          { text: 'The', startMs: 100, endMs: 300, confidence: 0.95 },
          { text: 'kernel.', startMs: 300, endMs: 800, confidence: 0.8 },
        ],
        language: 'en',
        speaker: '1',
      },
      { type: 'partial', text: '', startMs: 800, endMs: 800 },
      { type: 'endpoint', tMs: 800 },
    ]);
    expect(connection.received?.()).toBe(2);
    expect(connection.outputTokens?.()).toBe(5);
    expect(connection.committedMs?.()).toBe(800);
  });

  it('finalise sends {"type":"finalize"} and reports the answer', async () => {
    const { connection, server, seen } = await open();
    connection.finalize();
    await seen.next('finalized');
    expect(server.texts.slice(1)).toEqual(['{"type":"finalize"}']);
  });

  it('close sends the empty end frame, waits for "finished" and flushes what was held', async () => {
    const { connection, server, seen } = await open();
    server.sendJson({ tokens: [{ text: ' last', start_ms: 0, end_ms: 300, is_final: true }, { text: ' words', start_ms: 300, end_ms: 600, is_final: true }] });
    await seen.next('partial');
    await connection.close();
    expect(server.texts.slice(1)).toEqual(['']);
    expect(seen.of('final').map((event) => event.text)).toEqual(['last', 'words']);
    expect(seen.of('closed')).toEqual([]);
    expect(await server.closed).toBe(1000);
    // A second close is the same close; sends after it go nowhere.
    await connection.close();
    connection.send(pcmFrame());
    expect(server.binaries).toHaveLength(0);
  });

  it('close gives up waiting after 1 s when the service never finishes, and still flushes', async () => {
    await fake.stop();
    fake = await startSonioxFake({ keys: [KEY], finishOnEnd: false });
    const clock = new ManualClock();
    const { connection, server, seen } = await open(OPTIONS, AUTH, clock);
    server.sendJson({ tokens: [{ text: ' held', start_ms: 0, end_ms: 300, is_final: true }] });
    await seen.next('partial');
    let closed = false;
    const closing = connection.close().then(() => {
      closed = true;
    });
    await server.waitFor((c) => c.texts.length === 2, 'the end frame');
    clock.advance(999);
    await Promise.resolve();
    expect(closed).toBe(false);
    clock.advance(1);
    await closing;
    expect(seen.of('final').map((event) => event.text)).toEqual(['held']);
    expect(await server.closed).toBe(1000);
  });

  it.each([
    [1000, 'code=1000'],
    [1001, 'code=1001'],
    [1011, 'code=1011'],
    [4002, 'code=4002'],
  ])('a close by the service with %i is reported as closed', async (code, reason) => {
    const { server, seen } = await open();
    server.close(code);
    expect(await seen.next('closed')).toEqual({ type: 'closed', reason });
    expect(seen.events).toHaveLength(1);
  });
});

describe('soniox: errors and hostile input', () => {
  it.each([
    [400, 'protocol', false],
    [401, 'auth', false],
    [402, 'quota', false],
    [408, 'network', true],
    [429, 'quota', true],
    [500, 'network', true],
    [503, 'network', true],
  ])('error_code %i fails the connection with %s (retryable %s)', async (status, code, retryable) => {
    const { server, seen } = await open();
    server.sendJson({ error_code: status, error_message: `Invalid key ${KEY}` });
    const error = await seen.next('error');
    expect(error).toEqual({ type: 'error', code, retryable, message: `${code}: soniox error_code=${status}` });
    expectNoSecret([error.message]);
    expect(await server.closed).toBe(1000);
    expect(seen.of('closed')).toEqual([]);
  });

  const token = (fields: Record<string, unknown>) => ({ tokens: [{ text: ' a', start_ms: 0, end_ms: 10, is_final: true, ...fields }] });
  it.each<{ name: string; message: unknown }>([
    { name: 'tokens that are not a list', message: { tokens: 'a' } },
    { name: 'a token without text', message: { tokens: [{ start_ms: 0 }] } },
    { name: 'a token that is not an object', message: { tokens: [null] } },
    { name: 'text as a number', message: token({ text: 5 }) },
    { name: 'is_final as a string', message: token({ is_final: 'true' }) },
    { name: 'a time as a string', message: token({ start_ms: '0' }) },
    { name: 'a negative time', message: token({ start_ms: -5 }) },
    { name: 'times going backwards', message: token({ start_ms: 500, end_ms: 400 }) },
    { name: 'confidence above 1', message: token({ confidence: 1.5 }) },
    { name: 'speaker as an object', message: token({ speaker: {} }) },
    { name: 'an unknown translation status', message: token({ translation_status: 'maybe' }) },
    { name: 'finished as a number', message: { tokens: [], finished: 1 } },
    { name: 'error_code as a string', message: { error_code: '401' } },
    { name: 'final_audio_proc_ms as a string', message: { tokens: [], final_audio_proc_ms: 'x' } },
    { name: 'a list instead of an object', message: [1, 2] },
    { name: 'a bare number', message: 7 },
  ])('$name fails the connection with "protocol"', async ({ message }) => {
    const { server, seen } = await open();
    server.sendJson(message);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol', retryable: false });
    expect(await server.closed).toBe(1000);
  });

  it.each<{ name: string; send: (server: FakeConnection) => void }>([
    { name: 'text that is not JSON', send: (server) => server.sendRaw('{"tokens": [') },
    { name: 'binary garbage', send: (server) => server.sendRaw(Buffer.from([0xff, 0x00, 0x7b, 0x22])) },
    { name: 'a 50 MB message', send: (server) => server.sendRaw(`{"tokens":[],"pad":"${'x'.repeat(50 * 1024 * 1024)}"}`) },
  ])('$name fails the connection with "protocol" and nothing after it is read', async ({ send }) => {
    const { server, seen } = await open();
    send(server);
    server.sendJson({ tokens: [{ text: ' after', start_ms: 0, end_ms: 10, is_final: false }] });
    // 50 MB crossing a real socket takes a while on a loaded machine.
    expect(await seen.next('error', 1, LARGE_MESSAGE_WAIT_MS)).toMatchObject({ code: 'protocol' });
    await server.closed;
    expect(seen.events.map((event) => event.type)).toEqual(['error']);
  }, LARGE_MESSAGE_WAIT_MS + 5000);
});
