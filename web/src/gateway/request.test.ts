import { describe, expect, it } from 'vitest';
import { GatewayError, type GatewayErrorCode } from './gatewayError';
import { clientFor, failureOf, INSTALL_ID, outcomeCodes, TOKEN, useFakeGateway } from './testing/harness';

const gateway = useFakeGateway();

const failure = (status: number, code?: string, headers?: Record<string, string>) => ({
  status,
  ...(code === undefined ? {} : { body: { error: { code } } }),
  ...(headers === undefined ? {} : { headers }),
});

async function codeOf(promise: Promise<unknown>): Promise<GatewayErrorCode> {
  const error = await failureOf(promise);
  expect(error).toBeInstanceOf(GatewayError);
  return (error as GatewayError).code;
}

describe('failed answers', () => {
  it.each<{ name: string; answer: object; code: GatewayErrorCode; retryAfterSec?: number; minVersion?: string }>([
    { name: 'a known service code wins over the status', answer: failure(400, 'model.not_allowed'), code: 'model.not_allowed' },
    { name: 'a service code on a 5xx', answer: failure(503, 'service.paused'), code: 'service.paused' },
    { name: 'an unknown service code falls back to the status', answer: failure(401, 'session.gone'), code: 'auth.invalid' },
    { name: '401 without a body', answer: failure(401), code: 'auth.invalid' },
    { name: '429 with a date Retry-After', answer: failure(429, undefined, { 'Retry-After': 'Wed, 21 Oct 2015 07:28:00 GMT' }), code: 'rate.limited' },
    { name: '426 with a minimum version', answer: failure(426, undefined, { 'X-Vorn-Min-Version': '1.12.0' }), code: 'client.outdated', minVersion: '1.12.0' },
    { name: 'a malformed minimum version is left out', answer: failure(426, 'client.outdated', { 'X-Vorn-Min-Version': '1.12' }), code: 'client.outdated' },
    { name: '502 from a proxy', answer: failure(502), code: 'network' },
    { name: '404 without a body', answer: failure(404), code: 'protocol' },
    { name: 'a redirect is not followed', answer: failure(302, undefined, { Location: 'https://elsewhere.example/' }), code: 'protocol' },
    { name: 'a non-JSON error body', answer: { status: 400, text: '<html>bad</html>' }, code: 'protocol' },
    { name: 'a success that is not JSON', answer: { status: 200, text: 'ok' }, code: 'protocol' },
    { name: 'Retry-After in seconds is kept', answer: failure(403, 'request.too_large', { 'Retry-After': '7' }), code: 'request.too_large', retryAfterSec: 7 },
    { name: 'a negative Retry-After is left out', answer: failure(400, 'request.invalid', { 'Retry-After': '-1' }), code: 'request.invalid' },
  ])('$name', async ({ answer, code, retryAfterSec, minVersion }) => {
    // fileStart is not retried, so exactly this answer is judged.
    gateway().script('fileStart', answer);
    const error = await failureOf(clientFor(gateway()).client.fileStart({ bytes: 1, durationMs: 1, translate: false, speakers: false }));
    expect(error).toBeInstanceOf(GatewayError);
    const { status, retryAfterSec: after, minVersion: min } = error as GatewayError;
    expect({ code: (error as GatewayError).code, status, retryAfterSec: after, minVersion: min }).toEqual({
      code,
      status: (answer as { status: number }).status,
      retryAfterSec,
      minVersion,
    });
  });
});

describe('retries', () => {
  it('tries a retryable failure three times, 500 and 1500 ms apart, under one request id', async () => {
    gateway().script('ttsKey', failure(503, 'upstream.error'), failure(500, 'internal.error'), failure(504, 'upstream.timeout'));
    const { client, timers, outcomes, logs } = clientFor(gateway());
    expect(await codeOf(client.ttsKey(10))).toBe('upstream.timeout');
    expect(timers.waits).toEqual([500, 1500]);
    const ids = gateway().requestsOf('ttsKey').map((request) => request.headers['x-vorn-request']);
    expect(ids).toHaveLength(3);
    expect(new Set(ids).size).toBe(1);
    // One outcome and one log line for the whole operation, not per attempt.
    expect(outcomes).toHaveLength(1);
    expect(logs).toEqual([{ level: 'warn', message: 'official.request_failed code=upstream.timeout' }]);
  });

  it('succeeds on a later attempt', async () => {
    gateway().script('models', failure(502));
    const { client, timers, outcomes } = clientFor(gateway());
    await expect(client.models()).resolves.toEqual(['vorn-fast', 'vorn-deep']);
    expect(timers.waits).toEqual([500]);
    expect(outcomes).toEqual([{ ok: true }]);
  });

  it.each<{ name: string; run: (c: ReturnType<typeof clientFor>['client']) => Promise<unknown>; operation: 'fileStart' | 'health' | 'report' | 'logout' }>([
    { name: 'fileStart', run: (c) => c.fileStart({ bytes: 1, durationMs: 1, translate: false, speakers: false }), operation: 'fileStart' },
    { name: 'health', run: (c) => c.health(), operation: 'health' },
    { name: 'report', run: (c) => c.report({ id: 'r-1' }), operation: 'report' },
    { name: 'logout', run: (c) => c.logout(), operation: 'logout' },
  ])('never sends $name twice', async ({ run, operation }) => {
    gateway().script(operation, failure(503, 'internal.error'));
    const { client, timers } = clientFor(gateway());
    expect(await codeOf(run(client))).toBe('internal.error');
    expect(gateway().requestsOf(operation)).toHaveLength(1);
    expect(timers.waits).toEqual([]);
  });

  it('gives up at once on a failure that will not pass', async () => {
    gateway().script('asrKey', failure(400, 'request.invalid'));
    const { client } = clientFor(gateway());
    expect(await codeOf(client.asrKey({ session: 's', contextTokens: 1 }))).toBe('request.invalid');
    expect(gateway().requestsOf('asrKey')).toHaveLength(1);
  });

  it('sends a write whose id is still held again under a fresh id', async () => {
    gateway().script('asrKey', failure(409, 'request.duplicate'));
    const { client, timers } = clientFor(gateway());
    await expect(client.asrKey({ session: 's', contextTokens: 1 })).resolves.toMatchObject({ replayed: false });
    const ids = gateway().requestsOf('asrKey').map((request) => request.headers['x-vorn-request']);
    expect(ids).toHaveLength(2);
    expect(ids[0]).not.toBe(ids[1]);
    expect(timers.waits).toEqual([500]);
  });

  it('keeps the caller id of a usage report: a duplicate is final there', async () => {
    gateway().script('asrUsage', failure(409, 'request.duplicate'));
    const { client } = clientFor(gateway());
    expect(await codeOf(client.asrUsage({ session: 's', seq: 1, seconds: 1, final: false, requestId: 'usage-7' }))).toBe('request.duplicate');
    expect(gateway().requestsOf('asrUsage')).toHaveLength(1);
  });

  it.each<{ name: string; headers: Record<string, string> | undefined; attempts: number; waits: number[] }>([
    { name: 'waits as long as a short Retry-After asks', headers: { 'Retry-After': '2' }, attempts: 2, waits: [2000] },
    { name: 'waits at least the usual pause', headers: { 'Retry-After': '0' }, attempts: 2, waits: [500] },
    { name: 'gives up at once on a Retry-After of 30 seconds', headers: { 'Retry-After': '30' }, attempts: 1, waits: [] },
    { name: 'gives up at once without Retry-After', headers: undefined, attempts: 1, waits: [] },
  ])('rate limited: $name', async ({ headers, attempts, waits }) => {
    gateway().script('models', failure(429, 'rate.limited', headers));
    const { client, timers } = clientFor(gateway());
    await client.models().catch(() => undefined);
    expect(gateway().requestsOf('models')).toHaveLength(attempts);
    expect(timers.waits).toEqual(waits);
  });

  it('ends a wait between attempts at once when the caller aborts, and reports nothing', async () => {
    gateway().script('models', failure(503, 'internal.error'));
    const { client, timers, outcomes, logs } = clientFor(gateway());
    timers.holdWaits = true;
    const controller = new AbortController();
    const pending = client.models({ signal: controller.signal });
    await expect.poll(() => timers.waits.length).toBe(1);
    controller.abort();
    expect(await codeOf(pending)).toBe('aborted');
    expect(gateway().requestsOf('models')).toHaveLength(1);
    expect({ outcomes, logs }).toEqual({ outcomes: [], logs: [] });
  });

  it('stops retrying when the account is blocked meanwhile', async () => {
    gateway().script('models', failure(503, 'internal.error'));
    const setup = clientFor(gateway());
    const pending = setup.client.models();
    setup.hooks.blockedValue = 'user.disabled';
    expect(await codeOf(pending)).toBe('user.disabled');
    expect(gateway().requestsOf('models')).toHaveLength(1);
  });
});

describe('requests that get no answer', () => {
  it('fails with timeout when the operation timer runs out', async () => {
    gateway().script('health', { hang: true });
    const { client, timers, outcomes } = clientFor(gateway());
    const pending = client.health();
    await expect.poll(() => gateway().requestsOf('health').length).toBe(1);
    expect(timers.timeouts).toEqual([5000]);
    timers.expire();
    expect(await codeOf(pending)).toBe('timeout');
    expect(outcomeCodes(outcomes)).toEqual(['timeout']);
  });

  it.each([
    ['fileChunk', 120_000],
    ['fileStatus', 60_000],
    ['report', 20_000],
    ['logout', 3000],
    ['models', 10_000],
  ] as const)('%s runs under a %d ms timer', async (operation, ms) => {
    const { client, timers } = clientFor(gateway());
    const calls = {
      fileChunk: () => client.fileChunk('j', 0, new Uint8Array([1])),
      fileStatus: () => client.fileStatus('j'),
      report: () => client.report({ id: 'r' }),
      logout: () => client.logout(),
      models: () => client.models(),
    };
    await calls[operation]().catch(() => undefined);
    expect(timers.timeouts[0]).toBe(ms);
  });

  it('fails with network when nothing listens', async () => {
    const { origin } = gateway();
    await gateway().close();
    const { client, hooks } = clientFor(gateway());
    hooks.baseUrl = () => origin;
    expect(await codeOf(client.models())).toBe('network');
  });

  it('sends nothing for a caller that already gave up', async () => {
    const { client, outcomes } = clientFor(gateway());
    const controller = new AbortController();
    controller.abort();
    expect(await codeOf(client.health({ signal: controller.signal }))).toBe('aborted');
    expect(gateway().received).toEqual([]);
    expect(outcomes).toEqual([]);
  });
});

describe('what a request needs before it goes out', () => {
  it.each<{ name: string; token: string | null; code: GatewayErrorCode }>([
    { name: 'no stored token', token: null, code: 'auth.missing' },
    { name: 'a token a header cannot carry', token: 'tok\nen', code: 'auth.missing' },
  ])('$name fails with $code, unlogged, without traffic', async ({ token, code }) => {
    const setup = clientFor(gateway());
    setup.hooks.tokenValue = token;
    expect(await codeOf(setup.client.models())).toBe(code);
    expect(gateway().received).toEqual([]);
    expect(setup.logs).toEqual([]);
    expect(outcomeCodes(setup.outcomes)).toEqual([code]);
  });

  it('turns an unreadable install id into auth.missing for the account, protocol otherwise', async () => {
    const setup = clientFor(gateway());
    setup.hooks.installId = () => Promise.reject(new Error('secrets.unavailable'));
    expect(await codeOf(setup.client.models())).toBe('auth.missing');
    expect(await codeOf(setup.client.health())).toBe('protocol');
    expect(gateway().received).toEqual([]);
  });

  it('fails with network when no gateway address is configured', async () => {
    const setup = clientFor(gateway());
    setup.hooks.baseUrl = () => null;
    expect(await codeOf(setup.client.health())).toBe('network');
  });

  it('keeps the token and the install id out of log lines and error messages', async () => {
    gateway().script('models', failure(401, 'auth.invalid'));
    gateway().script('ttsKey', { status: 200, text: `{"api_key":"${TOKEN}"` });
    const setup = clientFor(gateway());
    const errors = await Promise.all([failureOf(setup.client.models()), failureOf(setup.client.ttsKey(1))]);
    const texts = [...setup.logs.map((line) => line.message), ...errors.map((error) => String(error)), ...errors.map((error) => JSON.stringify(error))];
    for (const text of texts) {
      expect(text).not.toContain(TOKEN);
      expect(text).not.toContain(INSTALL_ID);
    }
  });
});
