import { describe, expect, it } from 'vitest';
import type { GatewayClient } from './client';
import { clientFor, INSTALL_ID, TOKEN, useFakeGateway, VERSION } from './testing/harness';

const gateway = useFakeGateway();

interface HeaderCase {
  readonly name: string;
  readonly call: (client: GatewayClient) => Promise<unknown>;
  readonly auth: boolean;
  readonly write: boolean;
}

const FILE_ID = 'job/with space';

const HEADER_CASES: readonly HeaderCase[] = [
  { name: 'health', call: (c) => c.health(), auth: false, write: false },
  { name: 'ttsKey', call: (c) => c.ttsKey(40), auth: true, write: true },
  { name: 'asrKey', call: (c) => c.asrKey({ session: 's-1', contextTokens: 120 }), auth: true, write: true },
  { name: 'asrUsage', call: (c) => c.asrUsage({ session: 's-1', seq: 1, seconds: 12.5, final: false, requestId: 'usage-1' }), auth: true, write: true },
  { name: 'fileStart', call: (c) => c.fileStart({ bytes: 8, durationMs: 1000, translate: true, speakers: false }), auth: true, write: false },
  { name: 'fileStatus', call: (c) => c.fileStatus(FILE_ID), auth: true, write: false },
  { name: 'fileCancel', call: (c) => c.fileCancel(FILE_ID), auth: true, write: false },
  { name: 'models', call: (c) => c.models(), auth: true, write: false },
  { name: 'modelDefaults', call: (c) => c.modelDefaults(null), auth: false, write: false },
  { name: 'telemetry', call: (c) => c.telemetry({ session: 's-1', schema: 1 }, 'summary-1'), auth: true, write: true },
  { name: 'report', call: (c) => c.report({ id: 'report-1', kind: 'feedback' }), auth: true, write: true },
  { name: 'logout', call: (c) => c.logout(), auth: true, write: false },
];

describe('gateway client headers', () => {
  it.each(HEADER_CASES)('$name', async ({ call, auth, write }) => {
    const { client, hooks } = clientFor(gateway());
    await call(client).catch(() => undefined);
    const [request] = gateway().received;
    expect(gateway().received).toHaveLength(1);
    expect(request?.headers['x-vorn-install']).toBe(INSTALL_ID);
    expect(request?.headers['x-vorn-version']).toBe(VERSION);
    expect(request?.headers['authorization']).toBe(auth ? `Bearer ${TOKEN}` : undefined);
    // Writes carry an id: the caller's where it has one, else a new one.
    const callerIds = ['usage-1', 'summary-1', 'report-1'];
    const id = request?.headers['x-vorn-request'];
    if (write) expect(callerIds.includes(String(id)) || hooks.requestIds.includes(String(id))).toBe(true);
    else expect(id).toBeUndefined();
  });
});

describe('gateway client operations', () => {
  it('answers health with the service version', async () => {
    await expect(clientFor(gateway()).client.health()).resolves.toEqual({ ok: true, version: '1.4.2' });
  });

  it('gives temporary keys with their expiry as Unix milliseconds', async () => {
    const { client } = clientFor(gateway());
    const before = Date.now();
    const tts = await client.ttsKey(12);
    const asr = await client.asrKey({ session: 's-2', contextTokens: 0 });
    for (const key of [tts, asr]) {
      expect(key.apiKey).toMatch(/^temp-/);
      expect(key.wsUrl).toBe(gateway().data.socketUrl);
      expect(key.expiresAt).toBeGreaterThan(before);
      expect(key.replayed).toBe(false);
    }
    expect(asr).toMatchObject({ sessionSeconds: 0, maxSessionSeconds: 3600 });
    expect(asr.keyRef).toMatch(/^[A-Za-z0-9_-]{12}$/);
  });

  it.each([
    [2.4, 2],
    [2.5, 3],
    [0, 1],
    [-7, 1],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
  ])('sends %d characters for a speech key as %d', async (chars, sent) => {
    await clientFor(gateway()).client.ttsKey(chars);
    expect(gateway().requestsOf('ttsKey')[0]?.body).toEqual({ chars: sent });
  });

  it.each([
    [{ session: 's', contextTokens: 10.6, abandoned: ['k1'] }, { session: 's', context_tokens: 11, abandoned: ['k1'] }],
    [{ session: 's', contextTokens: -3, abandoned: [] }, { session: 's', context_tokens: 0 }],
    [{ session: 's', contextTokens: Number.NaN }, { session: 's', context_tokens: 0 }],
  ])('shapes a recognition key request %j', async (request, sent) => {
    await clientFor(gateway()).client.asrKey(request);
    expect(gateway().requestsOf('asrKey')[0]?.body).toEqual(sent);
  });

  it('sends output tokens of a usage report only when they are known', async () => {
    const { client } = clientFor(gateway());
    await client.asrUsage({ session: 's', seq: 1, seconds: 3, final: false, requestId: 'u-1' });
    await client.asrUsage({ session: 's', seq: 2, seconds: 6, outputTokens: 40, final: true, requestId: 'u-2' });
    expect(gateway().data.usage).toEqual([
      { session: 's', seq: 1, seconds: 3, final: false },
      { session: 's', seq: 2, seconds: 6, output_tokens: 40, final: true },
    ]);
  });

  it('replays a write sent again under the same id, and says so', async () => {
    const { client } = clientFor(gateway());
    const report = { session: 's-r', seq: 1, seconds: 3, final: true, requestId: 'usage-replayed' };
    await expect(client.asrUsage(report)).resolves.toEqual({ disabled: false, replayed: false });
    await expect(client.asrUsage(report)).resolves.toEqual({ disabled: false, replayed: true });
    expect(gateway().data.usage.filter((entry) => (entry as { session: string }).session === 's-r')).toHaveLength(1);
  });

  it('runs a file transcription: start, chunks at the answered offsets, submit, status, cancel', async () => {
    const { client } = clientFor(gateway());
    const audio = new Uint8Array([1, 2, 3, 4, 5, 6, 7]);
    const { id, chunkBytes } = await client.fileStart({ bytes: audio.length, durationMs: 700, translate: true, translateTo: 'ja', languageHints: ['de'], speakers: true });
    let offset = 0;
    while (offset < audio.length) offset = await client.fileChunk(id, offset, audio.slice(offset, offset + chunkBytes));
    expect(gateway().requestsOf('fileChunk').map((request) => request.headers['content-type'])).toEqual(['application/octet-stream', 'application/octet-stream']);
    expect(Buffer.concat(gateway().requestsOf('fileChunk').map((request) => request.bytes))).toEqual(Buffer.from(audio));
    await expect(client.fileSubmit(id)).resolves.toBe('queued');
    await expect(client.fileStatus(id)).resolves.toEqual({ status: 'processing' });
    const done = await client.fileStatus(id);
    expect(done).toMatchObject({ status: 'completed', audioDurationMs: 1200 });
    expect(done.status === 'completed' && done.tokens.map((token) => token.text).join('')).toBe('The kernel.');
    await client.fileCancel(id);
    await expect(client.fileStatus(id)).resolves.toEqual({ status: 'cancelled', error: 'cancelled_by_user' });
    expect(gateway().requestsOf('fileStart')[0]?.body).toEqual({ bytes: 7, duration_ms: 700, translate: true, translate_to: 'ja', language_hints: ['de'], speakers: true });
  });

  it('encodes a file id in the query', async () => {
    await clientFor(gateway()).client.fileStatus(FILE_ID).catch(() => undefined);
    expect(gateway().received[0]?.query.get('id')).toBe(FILE_ID);
  });

  it('lists the gateway models', async () => {
    await expect(clientFor(gateway()).client.models()).resolves.toEqual(['vorn-fast', 'vorn-deep']);
  });

  it('fetches the model catalogue and then only asks whether it changed', async () => {
    const { client } = clientFor(gateway());
    const first = await client.modelDefaults(null);
    expect(first).toEqual({ changed: true, etag: gateway().data.catalogue.etag, data: gateway().data.catalogue.data });
    await expect(client.modelDefaults(gateway().data.catalogue.etag)).resolves.toEqual({ changed: false });
    expect(gateway().received[1]?.headers['if-none-match']).toBe(gateway().data.catalogue.etag);
  });

  it('sends a usage summary gzip-compressed under the caller id, and a report under its own id', async () => {
    const { client } = clientFor(gateway());
    const summary = { session: 's-9', schema: 1, latency: { sentences: 3 } };
    await expect(client.telemetry(summary, 'summary-9')).resolves.toEqual({ replayed: false });
    await expect(client.report({ id: 'report-9', kind: 'feedback', text: 'captions lag' })).resolves.toEqual({ replayed: false });
    const [telemetry, report] = gateway().received;
    expect(telemetry?.headers['content-encoding']).toBe('gzip');
    expect(telemetry?.headers['x-vorn-request']).toBe('summary-9');
    expect(gateway().data.telemetry).toEqual([summary]);
    expect(report?.headers['x-vorn-request']).toBe('report-9');
    expect(gateway().data.reports).toEqual([{ id: 'report-9', kind: 'feedback', text: 'captions lag' }]);
  });
});
