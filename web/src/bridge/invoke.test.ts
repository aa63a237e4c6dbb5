import { describe, expect, it, vi } from 'vitest';
import { HostError } from './errors';
import { createInvoker } from './invoke';

function fakeHost(response: Response | Error) {
  const fetch = vi.fn<typeof globalThis.fetch>(() =>
    response instanceof Error ? Promise.reject(response) : Promise.resolve(response),
  );
  return { fetch, ...createInvoker({ fetch, token: () => 'tok', base: 'http://host' }) };
}

const text = (status: number, body: string, type = 'text/plain') =>
  new Response(body, { status, headers: { 'content-type': type } });

describe('invoke', () => {
  it('posts the arguments as JSON with the token', async () => {
    const { fetch, invoke } = fakeHost(text(200, '"/home/u/Documents/vorn"', 'application/json'));
    await expect(invoke('vault_prepare', { path: '/a b' })).resolves.toBe('/home/u/Documents/vorn');

    const [url, init] = fetch.mock.calls[0] ?? [];
    expect(url).toBe('http://host/invoke/vault_prepare');
    expect(init?.method).toBe('POST');
    expect(init?.headers).toMatchObject({ 'x-vorn-token': 'tok', 'content-type': 'application/json' });
    expect(init?.body).toBe('{"path":"/a b"}');
  });

  it.each([
    ['JSON null', text(200, 'null', 'application/json'), null],
    ['an empty body', text(200, '', 'application/json'), null],
    ['a JSON object', text(200, '{"a":[1]}', 'application/json; charset=utf-8'), { a: [1] }],
  ])('resolves %s', async (_name, response, expected) => {
    await expect(fakeHost(response).invoke('x')).resolves.toEqual(expected);
  });

  it('resolves bytes as an ArrayBuffer', async () => {
    const { invoke } = fakeHost(new Response(new Uint8Array([1, 2, 3]), { headers: { 'content-type': 'application/octet-stream' } }));
    const result = await invoke<ArrayBuffer>('audio_drain_ring', { ms: 20 });
    expect(result).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(result)]).toEqual([1, 2, 3]);
  });

  it.each([
    [400, 'lecture.busy: permission denied'],
    [400, 'missing required key path'],
    [401, 'unauthorized'],
    [404, ''],
  ])('rejects status %i with the body text exactly', async (status, body) => {
    const failure = await fakeHost(text(status, body)).invoke('x').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(body);
  });

  it.each([
    { name: 'a refusal with a code', response: text(400, 'lecture.busy: permission denied'), code: 'lecture.busy', status: 400, unknown: false },
    { name: "a shell's own refusal", response: text(400, 'invalid args `path`'), code: 'ipc.failed', status: 400, unknown: false },
    { name: 'an unknown command', response: text(404, 'unknown command `x`'), code: 'ipc.failed', status: 404, unknown: true },
    { name: 'no answer at all', response: new TypeError('Failed to fetch'), code: 'ipc.failed', status: null, unknown: false },
  ])('gives $name as a typed host error', async ({ response, code, status, unknown }) => {
    const failure = await fakeHost(response).invoke('x').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(HostError);
    const { code: gotCode, status: gotStatus, unknownCommand } = failure as HostError;
    expect({ code: gotCode, status: gotStatus, unknownCommand }).toEqual({ code, status, unknownCommand: unknown });
  });

  it('turns a transport failure into its string form, and into the fixed code for raw bodies', async () => {
    const down = new TypeError('Failed to fetch');
    await expect(fakeHost(down).invoke('x')).rejects.toThrow(/^TypeError: Failed to fetch$/);
    const raw = fakeHost(down).invokeRaw('media_stage', { body: new ArrayBuffer(1), fallbackCode: 'media.write_failed' });
    await expect(raw).rejects.toThrow(/^media\.write_failed$/);
  });

  it('sends raw bodies as octet-stream with their headers', async () => {
    const { fetch, invokeRaw } = fakeHost(text(200, 'null', 'application/json'));
    await invokeRaw('media_stage', { body: new ArrayBuffer(4), headers: { 'x-vorn-id': 'a%20b' }, fallbackCode: 'media.write_failed' });
    expect(fetch.mock.calls[0]?.[1]?.headers).toMatchObject({
      'content-type': 'application/octet-stream',
      'x-vorn-id': 'a%20b',
      'x-vorn-token': 'tok',
    });
  });
});
