import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ScriptedAnswer } from '../../../../e2e/fakes/gateway.ts';
import { ACCOUNTS, clientFor, startFakeGateway, type ClientSetup, type FakeGateway } from '../../gateway/testing/harness';
import { ManualClock } from '../testing/manualClock';
import { BUILTIN_MODEL_DEFAULTS } from './modelDefaults';
import { CATALOGUE_BLOB, createCatalogueRefresh } from './refresh';

const DAY_MS = 24 * 60 * 60 * 1000;
const HOUR_MS = 60 * 60 * 1000;
const PUBLISHED = { version: '2027-01-01', asr: { soniox: 'stt-rt-v7' } };
const PUBLISHED_ANSWER: ScriptedAnswer = { status: 200, body: PUBLISHED, headers: { ETag: '"v1"' } };

function appState(initial: Record<string, string> = {}) {
  const blobs = new Map(Object.entries(initial));
  return {
    blobs,
    load: (name: string) => Promise.resolve(blobs.get(name) ?? null),
    save: (name: string, json: string | null) => {
      if (json === null) blobs.delete(name);
      else blobs.set(name, json);
      return Promise.resolve();
    },
  };
}

describe('catalogue refresh', () => {
  let gateway: FakeGateway;
  let setup: ClientSetup;
  let clock: ManualClock;

  beforeEach(async () => {
    gateway = await startFakeGateway({ accounts: ACCOUNTS });
    setup = clientFor(gateway);
    clock = new ManualClock();
    clock.advance(10 * DAY_MS);
  });

  afterEach(async () => {
    // Every request kept the gateway's contract (install id, version, no token).
    expect(gateway.problems).toEqual([]);
    await gateway.close();
  });

  const requests = () => gateway.requestsOf('modelDefaults');
  const refreshWith = (state: ReturnType<typeof appState>) => createCatalogueRefresh({ appState: state, gateway: () => setup.client, clock });

  it('fetches, stores and merges a published catalogue, then waits a day', async () => {
    gateway.script('modelDefaults', PUBLISHED_ANSWER);
    const state = appState();
    const refresh = refreshWith(state);
    await refresh.start();
    expect(refresh.current().asr['soniox']).toBe('stt-rt-v7');
    expect(refresh.current().asr['deepgram']).toBe('nova-3');
    expect(JSON.parse(state.blobs.get(CATALOGUE_BLOB)!)).toEqual({ v: 1, etag: '"v1"', fetchedAt: clock.now(), data: { ...PUBLISHED, asrModels: {}, llmModels: {} } });
    expect(requests()[0]?.headers['if-none-match']).toBeUndefined();
    expect(requests()[0]?.headers['authorization']).toBeUndefined();
    clock.advance(HOUR_MS);
    await refresh.check();
    expect(requests()).toHaveLength(1);
    refresh.stop();
  });

  it('after a day asks with the ETag; 304 renews only the fetch time', async () => {
    const fetchedAt = clock.now() - DAY_MS - 1;
    const stored = { v: 1, etag: '"v1"', fetchedAt, data: PUBLISHED };
    const state = appState({ [CATALOGUE_BLOB]: JSON.stringify(stored) });
    gateway.script('modelDefaults', { status: 304 });
    const refresh = refreshWith(state);
    await refresh.start();
    expect(requests()[0]?.headers['if-none-match']).toBe('"v1"');
    expect(refresh.current().asr['soniox']).toBe('stt-rt-v7');
    expect(JSON.parse(state.blobs.get(CATALOGUE_BLOB)!)).toEqual({ ...stored, fetchedAt: clock.now(), data: { ...PUBLISHED, asrModels: {}, llmModels: {} } });
    refresh.stop();
  });

  it.each<{ name: string; answer: ScriptedAnswer }>([
    { name: 'a body that is not JSON', answer: { status: 200, text: '<html>' } },
    { name: 'a catalogue with nothing valid', answer: { status: 200, body: { asr: { soniox: 'a b' } } } },
    { name: 'a server error', answer: { status: 500, body: {} } },
  ])('ignores $name and keeps what it had', async ({ answer }) => {
    gateway.script('modelDefaults', answer);
    const state = appState();
    const refresh = refreshWith(state);
    await refresh.start();
    expect(refresh.current()).toBe(BUILTIN_MODEL_DEFAULTS);
    expect(state.blobs.size).toBe(0);
    refresh.stop();
  });

  it('gives up on a gateway that never answers after 10 s', async () => {
    gateway.script('modelDefaults', { hang: true });
    const refresh = refreshWith(appState());
    const started = refresh.start();
    await expect.poll(() => requests().length).toBe(1);
    expect(setup.timers.timeouts).toEqual([10_000]);
    setup.timers.expire();
    await started;
    expect(refresh.current()).toBe(BUILTIN_MODEL_DEFAULTS);
    refresh.stop();
  });

  it('stopping ends a request still waiting, and nothing is kept from it', async () => {
    gateway.script('modelDefaults', { hang: true });
    const state = appState();
    const refresh = refreshWith(state);
    const started = refresh.start();
    await expect.poll(() => requests().length).toBe(1);
    refresh.stop();
    await started;
    expect(refresh.current()).toBe(BUILTIN_MODEL_DEFAULTS);
    expect(state.blobs.size).toBe(0);
  });

  it('checks again every hour', async () => {
    gateway.script('modelDefaults', { status: 500, body: {} }, PUBLISHED_ANSWER);
    const refresh = refreshWith(appState());
    await refresh.start();
    expect(refresh.current()).toBe(BUILTIN_MODEL_DEFAULTS);
    clock.advance(HOUR_MS);
    await expect.poll(() => refresh.current().asr['soniox']).toBe('stt-rt-v7');
    refresh.stop();
  });

  it('reads a stored catalogue at start, and asks nothing without a gateway', async () => {
    const stored = { v: 1, etag: null, fetchedAt: clock.now() - 2 * DAY_MS, data: PUBLISHED };
    const refresh = createCatalogueRefresh({ appState: appState({ [CATALOGUE_BLOB]: JSON.stringify(stored) }), gateway: () => null, clock });
    await refresh.start();
    expect(refresh.current().version).toBe('2027-01-01');
    expect(gateway.received).toEqual([]);
    refresh.stop();
  });
});
