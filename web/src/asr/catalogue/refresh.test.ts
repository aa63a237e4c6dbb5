import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ManualClock } from '../testing/manualClock';
import { BUILTIN_MODEL_DEFAULTS } from './modelDefaults';
import { CATALOGUE_BLOB, createCatalogueRefresh } from './refresh';

const DAY_MS = 24 * 60 * 60 * 1000;
const HOUR_MS = 60 * 60 * 1000;
const PUBLISHED = { version: '2027-01-01', asr: { soniox: 'stt-rt-v7' } };

type Answer = { status: number; body?: string; etag?: string } | 'hang';

/** The gateway's "/model-defaults", answering what the test sets next. */
class Gateway {
  readonly requests: IncomingHttpHeaders[] = [];
  answer: Answer = { status: 200, body: JSON.stringify(PUBLISHED), etag: '"v1"' };
  private server: Server | null = null;
  origin = '';

  async start(): Promise<void> {
    this.server = createServer((request, response) => {
      if (request.url !== '/model-defaults') {
        response.writeHead(404).end();
        return;
      }
      this.requests.push(request.headers);
      const answer = this.answer;
      if (answer === 'hang') return;
      response.writeHead(answer.status, answer.etag === undefined ? {} : { ETag: answer.etag }).end(answer.body);
    });
    await new Promise<void>((resolve) => this.server!.listen(0, '127.0.0.1', resolve));
    this.origin = `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  async stop(): Promise<void> {
    this.server?.closeAllConnections();
    await new Promise<void>((resolve) => this.server?.close(() => resolve()));
  }
}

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
  let gateway: Gateway;
  let clock: ManualClock;

  beforeEach(async () => {
    gateway = new Gateway();
    await gateway.start();
    clock = new ManualClock();
    clock.advance(10 * DAY_MS);
  });

  afterEach(async () => {
    await gateway.stop();
  });

  const refreshWith = (state: ReturnType<typeof appState>) =>
    createCatalogueRefresh({ appState: state, fetch: (url, init) => fetch(url, init), gatewayOrigin: () => gateway.origin, clock });

  it('fetches, stores and merges a published catalogue, then waits a day', async () => {
    const state = appState();
    const refresh = refreshWith(state);
    await refresh.start();
    expect(refresh.current().asr['soniox']).toBe('stt-rt-v7');
    expect(refresh.current().asr['deepgram']).toBe('nova-3');
    expect(JSON.parse(state.blobs.get(CATALOGUE_BLOB)!)).toEqual({ v: 1, etag: '"v1"', fetchedAt: clock.now(), data: { ...PUBLISHED, asrModels: {}, llmModels: {} } });
    expect(gateway.requests[0]?.['if-none-match']).toBeUndefined();
    clock.advance(HOUR_MS);
    await refresh.check();
    expect(gateway.requests).toHaveLength(1);
    refresh.stop();
  });

  it('after a day asks with the ETag; 304 renews only the fetch time', async () => {
    const fetchedAt = clock.now() - DAY_MS - 1;
    const stored = { v: 1, etag: '"v1"', fetchedAt, data: PUBLISHED };
    const state = appState({ [CATALOGUE_BLOB]: JSON.stringify(stored) });
    gateway.answer = { status: 304 };
    const refresh = refreshWith(state);
    await refresh.start();
    expect(gateway.requests[0]?.['if-none-match']).toBe('"v1"');
    expect(refresh.current().asr['soniox']).toBe('stt-rt-v7');
    expect(JSON.parse(state.blobs.get(CATALOGUE_BLOB)!)).toEqual({ ...stored, fetchedAt: clock.now(), data: { ...PUBLISHED, asrModels: {}, llmModels: {} } });
    refresh.stop();
  });

  it.each<{ name: string; answer: Answer }>([
    { name: 'a body that is not JSON', answer: { status: 200, body: '<html>' } },
    { name: 'a catalogue with nothing valid', answer: { status: 200, body: JSON.stringify({ asr: { soniox: 'a b' } }) } },
    { name: 'a server error', answer: { status: 500, body: '{}' } },
  ])('ignores $name and keeps what it had', async ({ answer }) => {
    const state = appState();
    gateway.answer = answer;
    const refresh = refreshWith(state);
    await refresh.start();
    expect(refresh.current()).toBe(BUILTIN_MODEL_DEFAULTS);
    expect(state.blobs.size).toBe(0);
    refresh.stop();
  });

  it('gives up on a gateway that never answers after 10 s', async () => {
    gateway.answer = 'hang';
    const refresh = refreshWith(appState());
    const started = refresh.start();
    await expect.poll(() => gateway.requests.length).toBe(1);
    clock.advance(10_000);
    await started;
    expect(refresh.current()).toBe(BUILTIN_MODEL_DEFAULTS);
    refresh.stop();
  });

  it('checks again every hour', async () => {
    gateway.answer = { status: 500 };
    const refresh = refreshWith(appState());
    await refresh.start();
    gateway.answer = { status: 200, body: JSON.stringify(PUBLISHED) };
    clock.advance(HOUR_MS);
    await expect.poll(() => refresh.current().asr['soniox']).toBe('stt-rt-v7');
    refresh.stop();
  });

  it('reads a stored catalogue at start, even without a gateway', async () => {
    const stored = { v: 1, etag: null, fetchedAt: clock.now(), data: PUBLISHED };
    const refresh = createCatalogueRefresh({
      appState: appState({ [CATALOGUE_BLOB]: JSON.stringify(stored) }),
      fetch: () => Promise.reject(new Error('no network')),
      gatewayOrigin: () => null,
      clock,
    });
    await refresh.start();
    expect(refresh.current().version).toBe('2027-01-01');
    refresh.stop();
  });
});
