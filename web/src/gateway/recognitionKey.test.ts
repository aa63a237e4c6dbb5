import { describe, expect, it } from 'vitest';
import { GatewayError } from './gatewayError';
import { requestRecognitionKey } from './recognitionKey';
import { clientFor, failureOf, useFakeGateway } from './testing/harness';

const gateway = useFakeGateway();

const KEY = { api_key: 'temp-soniox-1', expires_at: '2030-01-01T00:10:00.500+00:00', ws_url: 'wss://stt.example.test/ws' };

describe('recognition keys for service mode', () => {
  it.each<[string, object, object]>([
    ['with a session limit', { max_session_seconds: 1800, key_ref: 'key-ref-0001', session_seconds: 12 }, { maxSessionMs: 1_800_000 }],
    ['without one', {}, {}],
  ])('give a token auth record %s', async (_name, extra, limit) => {
    gateway().script('asrKey', { status: 200, body: { ...KEY, ...extra } });
    const key = await requestRecognitionKey(clientFor(gateway()).client, 'soniox', { session: 's-1', contextTokens: 40, abandoned: ['key-ref-0000'] });
    expect(key.auth).toEqual({ kind: 'token', token: 'temp-soniox-1', expiresAt: Date.UTC(2030, 0, 1, 0, 10, 0, 500), ...limit });
    expect(key.wsUrl).toBe(KEY.ws_url);
    expect(gateway().requestsOf('asrKey')[0]?.body).toEqual({ session: 's-1', context_tokens: 40, abandoned: ['key-ref-0000'] });
  });

  it('keeps the key reference for the next request', async () => {
    gateway().script('asrKey', { status: 200, body: { ...KEY, key_ref: 'key-ref-0001' } });
    const key = await requestRecognitionKey(clientFor(gateway()).client, 'soniox', { session: 's-1', contextTokens: 0 });
    expect(key.keyRef).toBe('key-ref-0001');
  });

  it('asks nothing for a provider the gateway has no keys for', async () => {
    const error = await failureOf(requestRecognitionKey(clientFor(gateway()).client, 'deepgram', { session: 's-1', contextTokens: 0 }));
    expect(error).toBeInstanceOf(GatewayError);
    expect(gateway().received).toEqual([]);
  });
});
