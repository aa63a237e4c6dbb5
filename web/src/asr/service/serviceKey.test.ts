import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ScriptedAnswer } from '../../../../e2e/fakes/gateway.ts';
import { SONIOX_PATH, startSonioxFake } from '../../../../e2e/fakes/sonioxFake.js';
import type { WsFake } from '../../../../e2e/fakes/wsFake.js';
import { GATEWAY_RECOGNITION_PROVIDERS } from '../../gateway';
import { ACCOUNTS, clientFor, failureOf, startFakeGateway, TOKEN, type FakeGateway } from '../../gateway/testing/harness';
import type { ConnectOptions } from '../adapter';
import { AsrError } from '../asrError';
import { createSonioxAdapter } from '../providers/soniox/sonioxAdapter';
import { adapterFor } from '../registry';
import { collect, pcmFrame } from '../testing/collect';
import { nodeEnvironment } from '../testing/nodeEnvironment';
import { requestServiceKey } from './serviceKey';

const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };
const REQUEST = { session: 'session-1', contextTokens: 120, abandoned: ['key-ref-0001'] };
/** Nothing listens there: a connection that went to the configured endpoint would fail. */
const CONFIGURED_ELSEWHERE = { soniox: 'ws://127.0.0.1:9' } as const;

let soniox: WsFake;
let gateway: FakeGateway;

beforeEach(async () => {
  // The provider fake takes exactly the keys the gateway handed out.
  const issued: string[] = [];
  soniox = await startSonioxFake({ keys: issued });
  gateway = await startFakeGateway({ accounts: ACCOUNTS, socketUrl: `${soniox.origin}${SONIOX_PATH}`, recognitionKeys: issued });
});

afterEach(async () => {
  expect(gateway.problems).toEqual([]);
  await gateway.close();
  await soniox.stop();
});

describe('service mode: recognition on a gateway-issued key', () => {
  it('Soniox connects with the issued key as the subprotocol pair, where the gateway issued it', async () => {
    const { client } = clientFor(gateway);
    const key = await requestServiceKey(client, 'soniox', REQUEST);
    expect(gateway.requestsOf('asrKey')[0]?.body).toEqual({ session: 'session-1', context_tokens: 120, abandoned: ['key-ref-0001'] });
    expect(key.auth).toMatchObject({ kind: 'token', maxSessionMs: 3_600_000, wsUrl: `${soniox.origin}${SONIOX_PATH}` });
    expect(key.keyRef).toMatch(/^[A-Za-z0-9_-]{12}$/);

    const adapter = createSonioxAdapter(nodeEnvironment({ endpoints: CONFIGURED_ELSEWHERE }));
    const connection = await adapter.connect(key.auth, OPTIONS);
    const server = await soniox.nextConnection();
    expect(server.handshake.protocols).toEqual(['soniox-api-key', key.auth.token]);
    connection.send(pcmFrame());
    await server.waitFor((c) => c.binaries.length === 1, 'the audio');
    expect(server.texts[0]).not.toContain(key.auth.token);
    await connection.close();
    expect(server.violations).toEqual([]);
  });

  it('each connection runs on a key of its own; one the gateway did not issue is refused', async () => {
    const { client } = clientFor(gateway);
    const first = await requestServiceKey(client, 'soniox', REQUEST);
    const second = await requestServiceKey(client, 'soniox', REQUEST);
    expect(second.auth.token).not.toBe(first.auth.token);
    const adapter = createSonioxAdapter(nodeEnvironment({ endpoints: CONFIGURED_ELSEWHERE }));
    const forged = { ...second.auth, token: `${second.auth.token}0` };
    await expect(adapter.connect(forged, OPTIONS)).rejects.toMatchObject({ code: 'network', retryable: true });
    expect(soniox.refused).toHaveLength(1);
    const seen = collect(await adapter.connect(second.auth, OPTIONS));
    expect((await soniox.nextConnection()).handshake.protocols[1]).toBe(second.auth.token);
    expect(seen.of('error')).toEqual([]);
  });

  it('asks nothing for a provider the gateway issues no keys for', async () => {
    const failure = await failureOf(requestServiceKey(clientFor(gateway).client, 'deepgram', REQUEST));
    expect(failure).toBeInstanceOf(AsrError);
    expect(failure).toMatchObject({ code: 'unsupported', retryable: false });
    expect(gateway.received).toEqual([]);
  });

  it('every provider the gateway issues keys for has an adapter that runs on them', () => {
    for (const id of GATEWAY_RECOGNITION_PROVIDERS) {
      const adapter = adapterFor(nodeEnvironment(), { id, customProviders: [] });
      expect(adapter.id).toBe(id);
      expect(adapter.capabilities().ephemeralToken).toBe(true);
    }
  });
});

const gatewayError = (status: number, code: string): ScriptedAnswer => ({ status, body: { error: { code, message: code } } });

describe('service mode: a failed key request is a recognition failure', () => {
  it.each<{ name: string; answers: ScriptedAnswer[]; signedOut?: boolean; code: string; retryable: boolean }>([
    { name: 'an expired sign-in', answers: [gatewayError(401, 'auth.invalid')], code: 'auth', retryable: false },
    { name: 'a disabled account', answers: [gatewayError(403, 'user.disabled')], code: 'auth', retryable: false },
    { name: 'no sign-in stored', answers: [], signedOut: true, code: 'auth', retryable: false },
    { name: 'a full line', answers: [gatewayError(503, 'asr.busy')], code: 'quota', retryable: true },
    { name: 'too many requests', answers: [gatewayError(429, 'rate.limited')], code: 'quota', retryable: true },
    { name: 'a paused service', answers: [gatewayError(503, 'service.paused')], code: 'unsupported', retryable: false },
    { name: 'an outdated client', answers: [gatewayError(426, 'client.outdated')], code: 'unsupported', retryable: false },
    { name: 'a gateway failing every attempt', answers: Array.from({ length: 3 }, () => gatewayError(500, 'internal.error')), code: 'network', retryable: true },
    { name: 'a key answer without a key', answers: [{ status: 200, body: { expires_at: '2030-01-01T00:00:00Z', ws_url: 'wss://stt.example.test' } }], code: 'protocol', retryable: false },
    { name: 'a key for a plain-text address elsewhere', answers: [{ status: 200, body: { api_key: 'k', expires_at: '2030-01-01T00:00:00Z', ws_url: 'ws://stt.example.test' } }], code: 'protocol', retryable: false },
  ])('$name', async ({ answers, signedOut, code, retryable }) => {
    const { client, hooks } = clientFor(gateway);
    if (signedOut === true) hooks.tokenValue = null;
    gateway.script('asrKey', ...answers);
    const failure = await failureOf(requestServiceKey(client, 'soniox', REQUEST));
    expect(failure).toBeInstanceOf(AsrError);
    expect(failure).toMatchObject({ code, retryable });
    expect((failure as AsrError).message).not.toContain(TOKEN);
    expect(soniox.connections).toHaveLength(0);
  });
});
