import { describe, expect, it } from 'vitest';
import type { GatewayClient } from './client';
import { GatewayError } from './gatewayError';
import type { OperationName } from '../../../e2e/fakes/gatewayContract.ts';
import { clientFor, failureOf, useFakeGateway } from './testing/harness';

const gateway = useFakeGateway();

const KEY = { api_key: 'temp-1', expires_at: '2030-01-01T00:00:00Z', ws_url: 'wss://stt.example.test/ws' };
const TOKEN_OK = { text: 'Hi', start_ms: 0, end_ms: 10 };

const CALLS: Readonly<Partial<Record<OperationName, (client: GatewayClient) => Promise<unknown>>>> = {
  health: (c) => c.health(),
  ttsKey: (c) => c.ttsKey(1),
  asrKey: (c) => c.asrKey({ session: 's', contextTokens: 0 }),
  asrUsage: (c) => c.asrUsage({ session: 's', seq: 1, seconds: 1, final: false, requestId: 'u' }),
  fileStart: (c) => c.fileStart({ bytes: 1, durationMs: 1, translate: false, speakers: false }),
  fileChunk: (c) => c.fileChunk('j', 0, new Uint8Array([1])),
  fileSubmit: (c) => c.fileSubmit('j'),
  fileStatus: (c) => c.fileStatus('j'),
  models: (c) => c.models(),
  modelDefaults: (c) => c.modelDefaults(null),
  telemetry: (c) => c.telemetry({ session: 's' }, 't'),
  report: (c) => c.report({ id: 'r' }),
};

describe('answers that break the contract fail with protocol and change nothing', () => {
  it.each<[OperationName, unknown]>([
    ['health', { version: '1.0.0' }],
    ['health', { ok: 'yes' }],
    ['health', { ok: true, version: 'v'.repeat(65) }],
    ['ttsKey', []],
    ['ttsKey', { ...KEY, api_key: '' }],
    ['ttsKey', { ...KEY, api_key: 'k'.repeat(1025) }],
    ['ttsKey', { ...KEY, ws_url: `wss://stt.example.test/${'p'.repeat(300)}` }],
    ['ttsKey', { ...KEY, ws_url: 'https://stt.example.test/ws' }],
    ['ttsKey', { ...KEY, ws_url: 'ws://stt.example.test/ws' }],
    ['ttsKey', { ...KEY, expires_at: 1893456000 }],
    ['ttsKey', { ...KEY, expires_at: '2030-01-01 00:00' }],
    ['asrKey', { ...KEY, api_key: 42 }],
    ['asrUsage', { disabled: 'true' }],
    ['fileStart', { id: 'j'.repeat(65), chunk_bytes: 4 }],
    ['fileStart', { id: 'j', chunk_bytes: 0 }],
    ['fileStart', { id: 'j', chunk_bytes: 1.5 }],
    ['fileChunk', { received: -1 }],
    ['fileChunk', {}],
    ['fileSubmit', { status: 'done' }],
    ['fileStatus', { status: 'completed', tokens: [TOKEN_OK] }],
    ['fileStatus', { status: 'completed', audio_duration_ms: 10, tokens: [{ ...TOKEN_OK, end_ms: -1 }] }],
    ['fileStatus', { status: 'completed', audio_duration_ms: 10, tokens: [{ text: 'a', start_ms: 20, end_ms: 10 }] }],
    ['fileStatus', { status: 'completed', audio_duration_ms: 10, tokens: [{ ...TOKEN_OK, confidence: 1.5 }] }],
    ['fileStatus', { status: 'completed', audio_duration_ms: 10, tokens: [{ ...TOKEN_OK, translation_status: 'maybe' }] }],
    ['fileStatus', { status: 'completed', audio_duration_ms: 10, tokens: [TOKEN_OK, 'word'] }],
    ['fileStatus', { status: 'completed', audio_duration_ms: 10, tokens: [{ ...TOKEN_OK, text: 't'.repeat(1001) }] }],
    ['models', { data: 'vorn-fast' }],
    ['models', [{ id: 'vorn-fast' }]],
    ['modelDefaults', ['not', 'an', 'object']],
    ['telemetry', { ok: false }],
    ['report', {}],
  ])('%s answering %j', async (operation, body) => {
    gateway().script(operation, { status: 200, body });
    const { client, outcomes } = clientFor(gateway());
    const call = CALLS[operation];
    if (call === undefined) throw new Error(`no call for ${operation}`);
    const error = await failureOf(call(client));
    expect(error).toBeInstanceOf(GatewayError);
    expect((error as GatewayError).code).toBe('protocol');
    // A malformed answer is not retried: sending again would not make it valid.
    expect(gateway().requestsOf(operation)).toHaveLength(1);
    if (outcomes.length > 0) expect(outcomes).toEqual([{ ok: false, error }]);
  });
});

describe('optional answer fields', () => {
  it.each<[string, object, object]>([
    ['all kept', { session_seconds: 12.5, max_session_seconds: 300, key_ref: 'Ab3_-xYz0123' }, { sessionSeconds: 12.5, maxSessionSeconds: 300, keyRef: 'Ab3_-xYz0123' }],
    ['zero session seconds kept, zero maximum dropped', { session_seconds: 0, max_session_seconds: 0 }, { sessionSeconds: 0 }],
    ['out of range dropped', { session_seconds: -1, max_session_seconds: -5, key_ref: 'short' }, {}],
    ['wrong types dropped', { session_seconds: '12', max_session_seconds: null, key_ref: 123456789012 }, {}],
    ['a key reference with a character outside the set dropped', { key_ref: 'Ab3_-xYz012!' }, {}],
  ])('recognition key: %s', async (_name, extra, kept) => {
    gateway().script('asrKey', { status: 200, body: { ...KEY, ...extra } });
    const answer = await clientFor(gateway()).client.asrKey({ session: 's', contextTokens: 0 });
    expect(answer).toEqual({ apiKey: 'temp-1', expiresAt: Date.UTC(2030, 0, 1), wsUrl: KEY.ws_url, replayed: false, ...kept });
  });

  it.each<[object, object]>([
    [{ status: 'error', error: 'audio_decode_failed' }, { status: 'error', error: 'audio_decode_failed' }],
    [{ status: 'error', error: 'e'.repeat(65) }, { status: 'error', error: 'unknown' }],
    [{ status: 'cancelled' }, { status: 'cancelled', error: 'unknown' }],
    [{ status: 'queued', tokens: 'ignored' }, { status: 'queued' }],
  ])('file status %j', async (body, expected) => {
    gateway().script('fileStatus', { status: 200, body });
    await expect(clientFor(gateway()).client.fileStatus('j')).resolves.toEqual(expected);
  });

  it('keeps a model id once, and only ids of 1 to 100 characters', async () => {
    const data = [{ id: 'a' }, { id: '' }, { id: 'm'.repeat(101) }, { id: 'a' }, { id: 7 }, 'b', { id: 'm'.repeat(100) }];
    gateway().script('models', { status: 200, body: { data } });
    await expect(clientFor(gateway()).client.models()).resolves.toEqual(['a', 'm'.repeat(100)]);
  });

  it('reads a missing service version as empty and a disabled flag as false when absent', async () => {
    gateway().script('health', { status: 200, body: { ok: false } });
    gateway().script('asrUsage', { status: 200, body: {} });
    const { client } = clientFor(gateway());
    await expect(client.health()).resolves.toEqual({ ok: false, version: '' });
    await expect(client.asrUsage({ session: 's', seq: 1, seconds: 1, final: true, requestId: 'u' })).resolves.toEqual({ disabled: false, replayed: false });
  });

  it('keeps only the known fields of a recognition token', async () => {
    const known = { text: ' word', is_final: true, start_ms: 5, end_ms: 9, confidence: 0.5, language: 'en', speaker: 2, translation_status: 'original' };
    gateway().script('fileStatus', { status: 200, body: { status: 'completed', audio_duration_ms: 9, tokens: [{ ...known, extra: 'x' }, { text: '' }] } });
    await expect(clientFor(gateway()).client.fileStatus('j')).resolves.toEqual({ status: 'completed', audioDurationMs: 9, tokens: [known, { text: '' }] });
  });
});
