import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { speechmaticsTranscript, startOf, startSpeechmaticsFake, type SpeechmaticsFakeOptions } from '../../../../../e2e/fakes/speechmaticsFake.js';
import type { FakeConnection, HttpAnswer, WsFake } from '../../../../../e2e/fakes/wsFake.js';
import type { AuthRecord, ConnectOptions } from '../../adapter';
import { ManualClock } from '../../testing/manualClock';
import { collect, pcmFrame } from '../../testing/collect';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { createSpeechmaticsAdapter } from './speechmaticsAdapter';

const KEY = 'sm-key-0123456789abcdef';
const GATEWAY_KEY = 'sm-gateway-jwt';
const AUTH: AuthRecord = { kind: 'apiKey', key: KEY };
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };

let fake: WsFake;

beforeEach(async () => {
  fake = await startSpeechmaticsFake({ keys: [KEY], tokens: [GATEWAY_KEY] });
});

afterEach(async () => {
  await fake.stop();
});

async function restart(options: Omit<SpeechmaticsFakeOptions, 'keys'>) {
  await fake.stop();
  fake = await startSpeechmaticsFake({ keys: [KEY], ...options });
}

function adapter(clock?: ManualClock) {
  return createSpeechmaticsAdapter(nodeEnvironment({ endpoints: { speechmatics: fake.origin }, ...(clock ? { clock } : {}) }));
}

async function open(options: ConnectOptions = OPTIONS, auth: AuthRecord = AUTH) {
  const connection = await adapter().connect(auth, options);
  const server = await fake.nextConnection();
  return { connection, server, seen: collect(connection) };
}

describe('speechmatics: connecting', () => {
  it('exchanges an own key for a temporary key and puts only that in the address', async () => {
    const { server } = await open();
    expect(fake.requests).toHaveLength(1);
    const [request] = fake.requests;
    expect(request).toMatchObject({ method: 'POST', path: '/v1/jwts' });
    expect(request!.query.get('type')).toBe('rt');
    expect(request!.headers.authorization).toBe(`Bearer ${KEY}`);
    expect(JSON.parse(request!.body)).toEqual({ ttl: 60 });
    expect(server.handshake.path).toBe('/v2');
    expect(server.handshake.query.get('jwt')).toBe('sm-jwt-1');
    expect(server.handshake.query.toString()).not.toContain(KEY);
    expect(server.violations).toEqual([]);
  });

  it('uses a gateway key directly', async () => {
    const { server } = await open(OPTIONS, { kind: 'token', token: GATEWAY_KEY, expiresAt: Date.now() + 60_000 });
    expect(fake.requests).toEqual([]);
    expect(server.handshake.query.get('jwt')).toBe(GATEWAY_KEY);
  });

  it('fails with "auth" before any traffic when the key is empty', async () => {
    await expect(adapter().connect({ kind: 'apiKey', key: '' }, OPTIONS)).rejects.toMatchObject({ code: 'auth' });
    expect(fake.requests.length + fake.connections.length + fake.refused.length).toBe(0);
  });

  it.each<{ name: string; answer?: HttpAnswer; expected: object }>([
    { name: 'a refused key', expected: { code: 'auth', retryable: false } },
    { name: 'a rate limit', answer: { status: 429, json: { code: 429 } }, expected: { code: 'quota', retryable: true } },
    { name: 'a server failure', answer: { status: 500, text: 'oops' }, expected: { code: 'network', retryable: true } },
    { name: 'an answer without a key', answer: { status: 201, json: { apikey_id: 'x' } }, expected: { code: 'protocol', retryable: false } },
  ])('a key request meeting $name fails the connect without quoting the key', async ({ answer, expected }) => {
    await fake.stop();
    fake = await startSpeechmaticsFake({ keys: [], ...(answer === undefined ? {} : { keyAnswer: answer }) });
    const failure = await adapter().connect(AUTH, OPTIONS).catch((error: unknown) => error);
    expect(failure).toMatchObject(expected);
    expect((failure as Error).message).not.toContain(KEY);
    expect(fake.connections).toHaveLength(0);
  });

  it('starts recognition with audio, language, speakers, vocabulary within limits, translation and extra', async () => {
    const { server } = await open({
      ...OPTIONS,
      speakers: true,
      targetLanguage: 'zh',
      model: 'enhanced',
      keyterms: ['page table', 'one two three four five six seven', 'Page Table', 'TLB'],
      extra: { custom: 1 },
    });
    expect(startOf(server)).toEqual({
      message: 'StartRecognition',
      audio_format: { type: 'raw', encoding: 'pcm_s16le', sample_rate: 16000 },
      transcription_config: {
        language: 'en',
        operating_point: 'enhanced',
        enable_partials: true,
        max_delay: 2.5,
        conversation_config: { end_of_utterance_silence_trigger: 0.7 },
        diarization: 'speaker',
        additional_vocab: [{ content: 'page table' }, { content: 'TLB' }],
        model: 'enhanced',
      },
      translation_config: { target_languages: ['cmn'], enable_partials: true },
      custom: 1,
    });
    const plain = startOf((await open()).server);
    expect(plain).not.toHaveProperty('translation_config');
    expect(plain?.['transcription_config']).toEqual({
      language: 'en',
      operating_point: 'enhanced',
      enable_partials: true,
      max_delay: 2.5,
      conversation_config: { end_of_utterance_silence_trigger: 0.7 },
    });
  });

  it('a connect waits for RecognitionStarted and gives up after 10 s', async () => {
    await restart({ startOnRequest: false });
    const clock = new ManualClock();
    let settled = false;
    const pending = adapter(clock)
      .connect(AUTH, OPTIONS)
      .finally(() => {
        settled = true;
      });
    const server = await fake.nextConnection();
    await server.waitFor((c) => c.texts.length === 1, 'StartRecognition');
    clock.advance(9999);
    await Promise.resolve();
    expect(settled).toBe(false);
    clock.advance(1);
    await expect(pending).rejects.toMatchObject({ code: 'network', retryable: true });
    expect(await server.closed).toBe(1000);
  });

  it.each<{ name: string; act: (server: FakeConnection, abort: AbortController) => void; expected: object }>([
    { name: 'an Error', act: (server) => server.sendJson({ message: 'Error', type: 'not_authorised', reason: 'bad key' }), expected: { code: 'auth', retryable: false } },
    { name: 'a close', act: (server) => server.close(1011), expected: { code: 'network', retryable: true } },
    { name: 'an abort', act: (_server, abort) => abort.abort(), expected: { code: 'network', retryable: true, message: 'network: aborted' } },
  ])('$name before RecognitionStarted fails the connect', async ({ act, expected }) => {
    await restart({ startOnRequest: false });
    const abort = new AbortController();
    const pending = adapter().connect(AUTH, OPTIONS, abort.signal);
    const server = await fake.nextConnection();
    await server.waitFor((c) => c.texts.length === 1, 'StartRecognition');
    act(server, abort);
    await expect(pending).rejects.toMatchObject(expected);
  });
});

describe('speechmatics: the stream', () => {
  it('sends each frame as binary PCM and counts it for EndOfStream', async () => {
    const { connection, server, seen } = await open();
    connection.send(pcmFrame(1));
    connection.send(pcmFrame(2));
    await server.waitFor((c) => c.binaries.length === 2, 'two frames');
    await connection.close();
    expect(server.binaries.map((frame) => frame.length)).toEqual([640, 640]);
    expect(server.texts.slice(1)).toEqual(['{"message":"EndOfStream","last_seq_no":2}']);
    expect(await server.closed).toBe(1000);
    expect(server.violations).toEqual([]);
    expect(seen.of('error')).toEqual([]);
  });

  it('partials, then finals per speaker run with punctuation kept in the run, then the endpoint at the last word end', async () => {
    const { server, seen } = await open({ ...OPTIONS, speakers: true });
    server.sendJson(speechmaticsTranscript([{ content: 'the', start: 0.1, end: 0.3, speaker: 'S1' }], true));
    server.sendJson(
      speechmaticsTranscript([
        { content: 'The', start: 0.1, end: 0.3, speaker: 'S1' },
        { content: 'kernel', start: 0.3, end: 0.7, speaker: 'S1' },
        { content: '.', start: 0.7, end: 0.7, type: 'punctuation' },
        { content: 'Yes', start: 0.9, end: 1.1, speaker: 'UU' },
      ]),
    );
    server.sendJson(speechmaticsTranscript([{ content: '?', start: 1.1, end: 1.1, type: 'punctuation' }]));
    server.sendJson({ message: 'EndOfUtterance', format: '2.9', metadata: { start_time: 1.1, end_time: 1.8 } });
    await seen.next('endpoint');
    expect(seen.events).toEqual([
      { type: 'partial', text: 'the', startMs: 100, endMs: 300, language: 'en' },
      {
        type: 'final',
        text: 'The kernel.',
        startMs: 100,
        endMs: 700,
        words: [
          { text: 'The', startMs: 100, endMs: 300, confidence: 0.9 },
          { text: 'kernel', startMs: 300, endMs: 700, confidence: 0.9 },
        ],
        language: 'en',
        speaker: 'S1',
      },
      { type: 'final', text: 'Yes', startMs: 900, endMs: 1100, words: [{ text: 'Yes', startMs: 900, endMs: 1100, confidence: 0.9 }], language: 'en' },
      { type: 'final', text: '?', startMs: 1100, endMs: 1100, words: [], joinPrevious: true },
      { type: 'endpoint', tMs: 1100 },
    ]);
  });

  it('translations are tentative or final and refer to their first sentence', async () => {
    const { server, seen } = await open({ ...OPTIONS, targetLanguage: 'zh' });
    server.sendJson({ message: 'AddPartialTranslation', format: '2.9', language: 'cmn', results: [{ content: '内核', start_time: 0.1, end_time: 0.7 }] });
    server.sendJson({
      message: 'AddTranslation',
      format: '2.9',
      language: 'cmn',
      results: [
        { content: '内核。', start_time: 0.1, end_time: 0.7, speaker: 'S1' },
        { content: '是的。', start_time: 0.9, end_time: 1.1 },
      ],
    });
    server.sendJson({ message: 'AddTranslation', format: '2.9', language: 'cmn', results: [] });
    await seen.next('translation', 2);
    expect(seen.events).toEqual([
      { type: 'translation', text: '内核', refStartMs: 100, final: false },
      { type: 'translation', text: '内核。是的。', refStartMs: 100, final: true },
    ]);
  });

  it('finalise asks for the end of the utterance and reports it', async () => {
    const { connection, server, seen } = await open();
    server.sendJson(speechmaticsTranscript([{ content: 'hi', start: 0, end: 0.4 }]));
    await seen.next('final');
    connection.finalize();
    await seen.next('finalized');
    expect(server.texts.slice(1)).toEqual(['{"message":"ForceEndOfUtterance"}']);
    expect(seen.events.slice(1)).toEqual([{ type: 'endpoint', tMs: 400 }, { type: 'finalized' }]);
  });

  it('close gives up after 3 s when the service never ends the transcript', async () => {
    await restart({ finishOnEnd: false });
    const clock = new ManualClock();
    const connection = await createSpeechmaticsAdapter(nodeEnvironment({ endpoints: { speechmatics: fake.origin }, clock })).connect(AUTH, OPTIONS);
    const server = await fake.nextConnection();
    let closed = false;
    const closing = connection.close().then(() => {
      closed = true;
    });
    await server.waitFor((c) => c.texts.length === 2, 'EndOfStream');
    clock.advance(2999);
    await Promise.resolve();
    expect(closed).toBe(false);
    clock.advance(1);
    await closing;
    expect(await server.closed).toBe(1000);
  });
});

describe('speechmatics: errors and hostile input', () => {
  it.each([
    ['not_authorised', 'auth', false],
    ['not_allowed', 'auth', false],
    ['insufficient_funds', 'quota', false],
    ['quota_exceeded', 'quota', true],
    ['invalid_message', 'protocol', false],
    ['invalid_model', 'protocol', false],
    ['invalid_config', 'protocol', false],
    ['invalid_audio_type', 'protocol', false],
    ['protocol_error', 'protocol', false],
    ['job_error', 'network', true],
    ['timelimit_exceeded', 'network', true],
  ])('an Error of type %s fails the connection with %s (retryable %s)', async (type, code, retryable) => {
    const { server, seen } = await open();
    server.sendJson({ message: 'Error', type, reason: `rejected ${KEY}` });
    const error = await seen.next('error');
    expect(error).toMatchObject({ code, retryable });
    expect(error.message).not.toContain(KEY);
    expect(await server.closed).toBe(1000);
  });

  it.each([
    [4001, { type: 'error', code: 'auth', retryable: false, message: 'auth: speechmatics close 4001' }],
    [4003, { type: 'error', code: 'auth', retryable: false, message: 'auth: speechmatics close 4003' }],
    [4005, { type: 'error', code: 'quota', retryable: true, message: 'quota: speechmatics close 4005' }],
    [1011, { type: 'closed', reason: 'code=1011' }],
    [1000, { type: 'closed', reason: 'code=1000' }],
  ])('a close with %i', async (code, expected) => {
    const { server, seen } = await open();
    server.close(code);
    await expect.poll(() => seen.events.length).toBe(1);
    expect(seen.events).toEqual([expected]);
  });

  const transcript = speechmaticsTranscript([{ content: 'a', start: 0, end: 0.5 }]);
  const result = (transcript['results'] as Array<Record<string, unknown>>)[0]!;
  const withResult = (fields: Record<string, unknown>) => ({ ...transcript, results: [{ ...result, ...fields }] });
  it.each<{ name: string; message: unknown }>([
    { name: 'no message name', message: { results: [] } },
    { name: 'no metadata', message: { ...transcript, metadata: null } },
    { name: 'metadata ending before it starts', message: { ...transcript, metadata: { start_time: 2, end_time: 1 } } },
    { name: 'results not a list', message: { ...transcript, results: {} } },
    { name: 'a result of an unknown type', message: withResult({ type: 'entity' }) },
    { name: 'a result ending before it starts', message: withResult({ start_time: 0.5, end_time: 0.1 }) },
    { name: 'a time as a string', message: withResult({ start_time: '0' }) },
    { name: 'no alternatives', message: withResult({ alternatives: [] }) },
    { name: 'content as a number', message: withResult({ alternatives: [{ content: 1, confidence: 0.5 }] }) },
    { name: 'a speaker as a number', message: withResult({ alternatives: [{ content: 'a', speaker: 1 }] }) },
    { name: 'an unknown attachment', message: withResult({ attaches_to: 'sideways' }) },
    { name: 'translation results not a list', message: { message: 'AddTranslation', results: 'x' } },
    { name: 'an Error without a type', message: { message: 'Error', reason: 'x' } },
  ])('$name fails the connection with "protocol"', async ({ message }) => {
    const { server, seen } = await open();
    server.sendJson(message);
    expect(await seen.next('error')).toMatchObject({ code: 'protocol', retryable: false });
    expect(await server.closed).toBe(1000);
  });

  it.each<{ name: string; send: (server: FakeConnection) => void }>([
    { name: 'text that is not JSON', send: (server) => server.sendRaw('AddTranscript') },
    { name: 'binary garbage', send: (server) => server.sendRaw(Buffer.alloc(16, 0x7b)) },
  ])('$name fails the connection with "protocol" and nothing after it is read', async ({ send }) => {
    const { server, seen } = await open();
    send(server);
    server.sendJson(speechmaticsTranscript([{ content: 'after', start: 0, end: 0.2 }], true));
    expect(await seen.next('error')).toMatchObject({ code: 'protocol' });
    await server.closed;
    expect(seen.events.map((event) => event.type)).toEqual(['error']);
  });
});
