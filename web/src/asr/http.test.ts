import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { requestJson, statusError } from './http';

describe('statusError', () => {
  it.each([
    [401, 'auth', false],
    [403, 'auth', false],
    [402, 'quota', false],
    [429, 'quota', true],
    [400, 'protocol', false],
    [404, 'protocol', false],
    [422, 'protocol', false],
    [500, 'network', true],
    [503, 'network', true],
    [418, 'network', true],
  ])('%i is %s (retryable %s)', (status, code, retryable) => {
    expect(statusError(status)).toMatchObject({ code, retryable, message: `${code}: http ${status}` });
  });
});

describe('requestJson', () => {
  let server: Server;
  let origin: string;

  beforeAll(async () => {
    server = createServer((request, response) => {
      if (request.url === '/token') response.writeHead(200, { 'content-type': 'application/json' }).end('{"token":"t"}');
      else if (request.url === '/garbage') response.writeHead(200).end('not json');
      else if (request.url === '/slow') setTimeout(() => response.writeHead(200).end('{"late":true}'), 200);
      else response.writeHead(401).end();
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });

  afterAll(async () => {
    server.closeAllConnections();
    await new Promise<void>((resolve) => server.close(() => resolve()));
  });

  it('reads a JSON answer', async () => {
    expect(await requestJson(fetch, { url: `${origin}/token`, body: '{}' })).toEqual({ ok: true, value: { token: 't' } });
  });

  it.each([
    ['a refused key', '/nope', 'auth'],
    ['an unreadable answer', '/garbage', 'protocol'],
  ])('%s', async (_name, path, code) => {
    const result = await requestJson(fetch, { url: `${origin}${path}` });
    expect(result.ok ? null : result.error.code).toBe(code);
  });

  it('a server that is not there is a retryable network failure', async () => {
    const result = await requestJson(fetch, { url: 'http://127.0.0.1:9/x' });
    expect(result.ok ? null : { code: result.error.code, retryable: result.error.retryable }).toEqual({ code: 'network', retryable: true });
  });

  it('an abort is a network failure that says so', async () => {
    const abort = new AbortController();
    const pending = requestJson(fetch, { url: `${origin}/slow`, signal: abort.signal });
    abort.abort();
    const result = await pending;
    expect(result.ok ? null : result.error.message).toBe('network: aborted');
  });
});
