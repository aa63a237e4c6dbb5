import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ScriptedAnswer } from '../../../../e2e/fakes/gateway.ts';
import { ManualClock } from '../../asr/testing/manualClock';
import type { MeterStatus } from '../../gateway';
import { ACCOUNTS, clientFor, startFakeGateway, type FakeGateway } from '../../gateway/testing/harness';
import type { Notice } from './controllerDeps';
import { resendOutbox } from './outboxResend';
import { beginServiceSession } from './serviceSession';
import { memoryAppState, numberedIds } from './testing/memoryAppState';
import { createUsageOutbox } from './usageOutbox';

const NOW = Date.UTC(2026, 11, 18, 9, 0, 0);

let gateway: FakeGateway;

beforeEach(async () => {
  gateway = await startFakeGateway({ accounts: ACCOUNTS });
});

afterEach(async () => {
  expect(gateway.problems).toEqual([]);
  await gateway.close();
});

/** A service session on the real gateway client against the fake gateway; time is moved by hand. */
function serviceSetup() {
  const clock = new ManualClock();
  const { client } = clientFor(gateway);
  const appState = memoryAppState();
  const outbox = createUsageOutbox(appState, () => NOW);
  const notices: Notice[] = [];
  const logs: string[] = [];
  const meters: (MeterStatus | null)[] = [];
  let stops = 0;
  const session = beginServiceSession({
    client: () => client,
    outbox,
    clock,
    wallNow: () => NOW,
    newId: numberedIds(),
    log: (level, message) => logs.push(`${level} ${message}`),
    notify: (notice) => notices.push(notice),
    showMeter: (status) => meters.push(status),
    stop: () => (stops += 1),
  });
  return { clock, client, outbox, session, notices, logs, meters, stops: () => stops };
}

const usageBodies = () => gateway.requestsOf('asrUsage').map((request) => request.body);
const usageIds = () => gateway.requestsOf('asrUsage').map((request) => request.headers['x-vorn-request']);
const failing = (status: number, code: string): ScriptedAnswer => ({ status, body: { error: { code, message: code } } });

describe('service session: keys', () => {
  it('asks for keys under its session with the context estimate, naming the last 3 keys whose connection failed', async () => {
    const s = serviceSetup();
    const signal = new AbortController().signal;
    const auth = await s.session.auth(signal, 120.4);
    expect(auth).toMatchObject({ kind: 'token', maxSessionMs: 3_600_000 });
    expect(auth.expiresAt).toBeGreaterThan(Date.now());
    for (let i = 0; i < 4; i += 1) {
      s.session.connectionEnded?.(true);
      await s.session.auth(signal, 80);
    }
    const bodies = gateway.requestsOf('asrKey').map((request) => request.body as { session: string; context_tokens: number; abandoned?: string[] });
    expect(bodies[0]).toEqual({ session: s.session.id, context_tokens: 120 });
    expect(bodies.every((body) => body.session === s.session.id)).toBe(true);
    const abandoned = bodies.slice(1).map((body) => body.abandoned ?? []);
    expect(abandoned.map((refs) => refs.length)).toEqual([1, 2, 3, 3]);
    // The oldest failed key is let go once a fourth has failed.
    expect(abandoned[3]!.slice(0, 2)).toEqual(abandoned[2]!.slice(1));
    const lastAbandoned = abandoned[3]!;
    expect(new Set(lastAbandoned).size).toBe(3);
    // A connection that ends cleanly names no key.
    s.session.connectionEnded?.(false);
    await s.session.auth(signal, 80);
    expect((gateway.requestsOf('asrKey')[5]!.body as { abandoned?: string[] }).abandoned).toEqual(lastAbandoned);
    await s.session.finish();
  });
});

describe('service session: usage reports', () => {
  it('reports every 2 minutes while there is new usage, numbered, then a final report; each acknowledged and gone from the outbox', async () => {
    const s = serviceSetup();
    s.session.addAudioMs(60_000);
    s.clock.advance(120_000);
    await vi.waitFor(async () => expect(await s.outbox.pending()).toEqual([]));
    expect(usageBodies()).toHaveLength(1);
    s.clock.advance(120_000);
    expect(usageBodies()).toHaveLength(1);
    s.session.addAudioMs(30_055);
    s.session.addOutputTokens(15);
    s.clock.advance(120_000);
    await vi.waitFor(() => expect(usageBodies()).toHaveLength(2));
    await s.session.finish();
    const id = s.session.id;
    expect(usageBodies()).toEqual([
      { session: id, seq: 1, seconds: 60, final: false },
      { session: id, seq: 2, seconds: 90, output_tokens: 15, final: false },
      { session: id, seq: 3, seconds: 90, output_tokens: 15, final: true },
    ]);
    expect(new Set(usageIds()).size).toBe(3);
    expect(await s.outbox.pending()).toEqual([]);
    expect(s.meters).toEqual([{ verdict: 'ok', offline: false }, null]);
    expect(s.logs).toContain('info official.session_end seconds=90 reason=user');
  });

  it('sends no final report for a session that never counted anything', async () => {
    const s = serviceSetup();
    s.clock.advance(300_000);
    await s.session.finish();
    expect(usageBodies()).toEqual([]);
  });

  it('a failed report stays in the outbox, is tried again after 30 s, and is re-sent later under its own request id', async () => {
    const s = serviceSetup();
    gateway.script('asrUsage', ...Array.from({ length: 6 }, () => failing(500, 'internal.error')));
    s.session.addAudioMs(45_000);
    s.clock.advance(120_000);
    await vi.waitFor(() => expect(s.meters.at(-1)).toEqual({ verdict: 'ok', offline: true }));
    s.clock.advance(29_000);
    expect(usageBodies()).toHaveLength(3);
    s.clock.advance(1000);
    await vi.waitFor(() => expect(usageBodies()).toHaveLength(6));
    await vi.waitFor(async () => expect((await s.outbox.pending()).map((entry) => entry.seq)).toEqual([2]));
    const waitingId = usageIds()[5];

    const { client } = clientFor(gateway);
    await resendOutbox(client, s.outbox);
    expect(usageIds()[6]).toBe(waitingId);
    expect(usageBodies()[6]).toEqual({ session: s.session.id, seq: 2, seconds: 45, final: false });
    expect(await s.outbox.pending()).toEqual([]);
  });

  it.each<{ name: string; answer: ScriptedAnswer; reason: string; key: string }>([
    { name: 'the gateway says the account was disabled', answer: { status: 200, body: { disabled: true } }, reason: 'user.disabled', key: 'official.stop.userDisabled' },
    { name: 'the sign-in expired', answer: failing(401, 'auth.invalid'), reason: 'auth.invalid', key: 'official.stop.authInvalid' },
    { name: 'the account is disabled', answer: failing(403, 'user.disabled'), reason: 'user.disabled', key: 'official.stop.userDisabled' },
  ])('stops the recording when $name', async ({ answer, reason, key }) => {
    const s = serviceSetup();
    gateway.script('asrUsage', answer);
    s.session.addAudioMs(10_000);
    s.clock.advance(120_000);
    await vi.waitFor(() => expect(s.stops()).toBe(1));
    expect(s.logs).toContain(`warn official.recording_stopped reason=${reason}`);
    expect(s.notices).toEqual([{ kind: 'error', key, durationMs: 10_000, action: 'account' }]);
    await s.session.finish();
    expect(s.stops()).toBe(1);
  });

  it('stops as offline, without an account action, once 600 s of usage are unreported', async () => {
    const s = serviceSetup();
    s.session.addAudioMs(599_900);
    s.clock.advance(1000);
    expect(s.stops()).toBe(0);
    s.session.addAudioMs(100);
    s.clock.advance(1000);
    expect(s.stops()).toBe(1);
    expect(s.meters.at(-1)).toEqual({ verdict: 'offline', offline: false });
    expect(s.logs).toContain('warn official.recording_stopped reason=offline');
    expect(s.notices).toEqual([{ kind: 'error', key: 'official.stop.offline', durationMs: 10_000 }]);
    await s.session.finish();
  });
});

describe('usage outbox re-send', () => {
  it('drops reports the gateway cannot read or finds too large, and stops at any other failure', async () => {
    const outbox = createUsageOutbox(memoryAppState(), () => NOW);
    const ids = numberedIds();
    for (const [i, session] of ['a', 'b', 'c', 'd'].entries()) {
      await outbox.put({ session, seq: 1, seconds: 10, final: true, requestId: ids(), t: NOW - 10_000 + i });
    }
    gateway.script('asrUsage', { status: 200, text: 'not json' }, failing(413, 'request.too_large'), ...Array.from({ length: 3 }, () => failing(503, 'upstream.error')));
    await resendOutbox(clientFor(gateway).client, outbox);
    expect(usageBodies().map((body) => (body as { session: string }).session)).toEqual(['a', 'b', 'c', 'c', 'c']);
    expect((await outbox.pending()).map((entry) => entry.session)).toEqual(['c', 'd']);
  });
});
