import { describe, expect, it } from 'vitest';
import { GatewayError } from './gatewayError';
import { INSTALL_SECRET_ID } from './installId';
import { TOKEN_SECRET_ID } from './official';
import { resolveGatewayOrigin } from './origin';
import { ACCOUNTS, failureOf, INSTALL_ID, TOKEN, useFakeGateway } from './testing/harness';
import { officialFor } from './testing/officialSetup';

const gateway = useFakeGateway({ accounts: [...ACCOUNTS, { token: 'tok-off', username: 'bo', disabled: true }] });

async function codeOf(promise: Promise<unknown>): Promise<string> {
  const error = await failureOf(promise);
  expect(error).toBeInstanceOf(GatewayError);
  return (error as GatewayError).code;
}

describe('a blocked account', () => {
  it.each([
    ['user.disabled', 'tok-off', 403],
    ['auth.invalid', 'tok-unknown', 401],
  ] as const)('%s: refuses further account requests without traffic', async (code, token, chatStatus) => {
    const setup = officialFor(gateway());
    setup.secrets.set(TOKEN_SECRET_ID, token);
    const client = setup.official.client();
    expect(await codeOf(client.models())).toBe(code);
    expect(setup.official.store.getState()).toMatchObject({ blocked: code, lastError: code, reach: 'ok' });
    const sent = gateway().received.length;

    expect(await codeOf(client.ttsKey(5))).toBe(code);
    expect(await codeOf(client.asrUsage({ session: 's', seq: 1, seconds: 1, final: true, requestId: 'u-1' }))).toBe(code);
    const chat = await setup.official.chatFetch(`${gateway().origin}/llm/v1/chat/completions`, { method: 'POST', body: '{}' });
    expect(chat.status).toBe(chatStatus);
    await expect(chat.json()).resolves.toEqual({ error: { code } });
    expect(gateway().received).toHaveLength(sent);
  });

  it('still signs out, asks after a job and cancels it', async () => {
    const setup = officialFor(gateway());
    setup.official.store.setState({ blocked: 'user.disabled' });
    const client = setup.official.client();
    await client.fileStatus('job-1').catch(() => undefined);
    await client.fileCancel('job-1');
    await client.logout();
    expect(gateway().received.map((request) => [request.operation, request.headers['authorization']])).toEqual([
      ['fileStatus', `Bearer ${TOKEN}`],
      ['fileCancel', `Bearer ${TOKEN}`],
      ['logout', `Bearer ${TOKEN}`],
    ]);
    // Quiet operations leave the store as it was.
    expect(setup.official.store.getState()).toMatchObject({ blocked: 'user.disabled', lastError: null, reach: 'unknown' });
  });
});

describe('account generations', () => {
  it('rebuilds the client when the account changes, and the old one fails with aborted, sending nothing', async () => {
    const setup = officialFor(gateway());
    const old = setup.official.client();
    expect(setup.official.client()).toBe(old);
    setup.official.generations.advance();
    expect(setup.official.client()).not.toBe(old);
    expect(await codeOf(old.models())).toBe('aborted');
    expect(await codeOf(old.logout())).toBe('aborted');
    expect(gateway().received).toEqual([]);
    await expect(setup.official.client().models()).resolves.toEqual(['vorn-fast', 'vorn-deep']);
  });

  it.each([
    ['a new username', (settings: ReturnType<typeof officialFor>['settings']) => (settings.official.username = 'bo')],
    ['another gateway', (settings: ReturnType<typeof officialFor>['settings']) => (settings.official.devGatewayUrl = 'http://127.0.0.1:9')],
  ])('%s is a new generation', (_name, change) => {
    const setup = officialFor(gateway());
    const old = setup.official.client();
    change(setup.settings);
    expect(setup.official.client()).not.toBe(old);
  });

  it('drops the outcome of a request that outlived its account', async () => {
    gateway().script('health', { hang: true });
    const setup = officialFor(gateway());
    const pending = setup.official.client().health();
    await expect.poll(() => gateway().requestsOf('health').length).toBe(1);
    setup.official.generations.advance();
    setup.timers.expire();
    expect(await codeOf(pending)).toBe('timeout');
    expect(setup.official.store.getState()).toMatchObject({ reach: 'unknown', lastError: null });
  });

  it('does not retry for an account that is gone', async () => {
    gateway().script('models', { status: 503, body: { error: { code: 'internal.error' } } });
    const setup = officialFor(gateway());
    setup.timers.holdWaits = true;
    const pending = setup.official.client().models();
    await expect.poll(() => setup.timers.waits.length).toBe(1);
    setup.official.generations.advance();
    setup.timers.releaseWaits();
    expect(await codeOf(pending)).toBe('aborted');
    expect(gateway().requestsOf('models')).toHaveLength(1);
  });
});

describe('request values', () => {
  it('creates, stores and then reuses an install id; replaces a malformed one', async () => {
    const setup = officialFor(gateway());
    setup.secrets.set(INSTALL_SECRET_ID, 'not-a-uuid');
    await setup.official.client().health();
    await setup.official.client().health();
    const sent = gateway().received.map((request) => request.headers['x-vorn-install']);
    expect(sent[0]).not.toBe(INSTALL_ID);
    expect(sent).toEqual([setup.secrets.get(INSTALL_SECRET_ID), setup.secrets.get(INSTALL_SECRET_ID)]);
  });

  it('uses a fresh install id for the session when the store cannot be read, and keeps the stored one', async () => {
    const setup = officialFor(gateway(), {
      secrets: { get: () => Promise.reject(new Error('secrets.unavailable')), set: () => Promise.reject(new Error('never called')) },
    });
    await setup.official.client().health();
    expect(gateway().received[0]?.headers['x-vorn-install']).toMatch(/^6b1f3c2e-/);
    expect(setup.logs).toEqual([]);
  });

  it('logs a warning when a new install id cannot be saved', async () => {
    const setup = officialFor(gateway(), {
      secrets: { get: () => Promise.resolve(null), set: () => Promise.reject(new Error('secrets.unavailable')) },
    });
    await setup.official.client().health();
    expect(setup.logs).toEqual([{ level: 'warn', message: 'official.install_id_save_failed' }]);
  });

  it.each([
    ['an unknown version', () => Promise.reject(new Error('ipc.failed'))],
    ['a version a header cannot carry', () => Promise.resolve('1.0 beta\n')],
  ])('sends 0.0.0 for %s', async (_name, appVersion) => {
    await officialFor(gateway(), { appVersion }).official.client().health();
    expect(gateway().received[0]?.headers['x-vorn-version']).toBe('0.0.0');
  });

  it('records a missing token as auth.missing without touching reach or the log', async () => {
    const setup = officialFor(gateway());
    setup.secrets.delete(TOKEN_SECRET_ID);
    expect(await codeOf(setup.official.client().models())).toBe('auth.missing');
    expect(setup.official.store.getState()).toMatchObject({ lastError: 'auth.missing', reach: 'unknown', blocked: null });
    expect(setup.logs).toEqual([]);
  });
});

describe('the gateway origin', () => {
  it.each<[string, string | null, { dev: boolean; productionOrigin: string | null }, string | null]>([
    ['a development build takes the development address', 'http://localhost:8787/', { dev: true, productionOrigin: 'https://gw.example.org' }, 'http://localhost:8787'],
    ['a development build without one takes production', null, { dev: true, productionOrigin: 'https://gw.example.org/' }, 'https://gw.example.org'],
    ['a shipped build ignores the development address', 'http://localhost:8787', { dev: false, productionOrigin: 'https://gw.example.org' }, 'https://gw.example.org'],
    ['a production address with a path is not an origin', null, { dev: false, productionOrigin: 'https://gw.example.org/api' }, null],
    ['no address at all', null, { dev: false, productionOrigin: null }, null],
  ])('%s', (_name, devUrl, config, origin) => {
    expect(resolveGatewayOrigin(devUrl, config)).toBe(origin);
  });
});
