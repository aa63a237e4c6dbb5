import assert from 'node:assert/strict';
import { request, type IncomingHttpHeaders } from 'node:http';
import type { Socket } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { startHost, type RunningHost } from './host.ts';

interface Answer {
  readonly status: number;
  readonly headers: IncomingHttpHeaders;
  readonly body: string;
}

/**
 * A request through node:http, because fetch() will not send a Host header of our
 * choosing, and the host has to be seen refusing one. Each request gets its own
 * connection: a refusal may end the connection it came on.
 */
function send(port: number, method: string, path: string, headers: Record<string, string>, body?: string): Promise<Answer> {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, method, path, headers, agent: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk: string) => (text += chunk));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body: text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

/** Opens /ws and gives the answer status, the chosen subprotocol and the first text frame. */
function openSocket(port: number, protocols: string): Promise<{ status: number; protocol?: string; first?: string }> {
  return new Promise((resolve, reject) => {
    const req = request({
      host: '127.0.0.1',
      port,
      path: '/ws',
      agent: false,
      headers: {
        host: `127.0.0.1:${port}`,
        connection: 'Upgrade',
        upgrade: 'websocket',
        'sec-websocket-version': '13',
        'sec-websocket-key': Buffer.from('vorn-e2e-key-16b').toString('base64'),
        'sec-websocket-protocol': protocols,
      },
    });
    req.on('response', (res) => {
      res.resume();
      resolve({ status: res.statusCode ?? 0 });
    });
    req.on('upgrade', (res, socket: Socket, head: Buffer) => {
      const protocol = res.headers['sec-websocket-protocol'];
      let buffered = head;
      const tryFrame = () => {
        const text = firstTextFrame(buffered);
        if (text === null) return;
        socket.destroy();
        resolve({ status: res.statusCode ?? 0, first: text, ...(protocol ? { protocol } : {}) });
      };
      socket.on('data', (chunk: Buffer) => {
        buffered = Buffer.concat([buffered, chunk]);
        tryFrame();
      });
      tryFrame();
    });
    req.on('error', reject);
    req.end();
  });
}

/** The payload of an unmasked server text frame at the start of `data`, once complete. */
function firstTextFrame(data: Buffer): string | null {
  if (data.length < 2) return null;
  let length = data[1]! & 0x7f;
  let offset = 2;
  if (length === 126) {
    if (data.length < 4) return null;
    length = data.readUInt16BE(2);
    offset = 4;
  } else if (length === 127) {
    if (data.length < 10) return null;
    length = Number(data.readBigUInt64BE(2));
    offset = 10;
  }
  if (data.length < offset + length) return null;
  assert.equal(data[0]! & 0x0f, 1, 'the first frame is a text frame');
  return data.subarray(offset, offset + length).toString('utf8');
}

describe('the bridge admits only this page', () => {
  let host: RunningHost;

  before(async () => {
    host = await startHost();
  });
  after(async () => {
    await host?.stop();
  });

  const invoke = (command: string, headers: Record<string, string>) =>
    send(host.port, 'POST', `/invoke/${command}`, { 'content-type': 'application/json', ...headers }, '{}');
  const own = () => ({ host: `127.0.0.1:${host.port}` });
  const withToken = () => ({ ...own(), 'x-vorn-token': host.token });

  const cases: Array<{ name: string; command?: string; headers: () => Record<string, string>; status: number }> = [
    { name: 'no token', headers: own, status: 401 },
    { name: 'a wrong token', headers: () => ({ ...own(), 'x-vorn-token': '0'.repeat(64) }), status: 401 },
    { name: 'a foreign Host', headers: () => ({ ...withToken(), host: `evil.example:${host.port}` }), status: 403 },
    { name: 'a foreign Origin', headers: () => ({ ...withToken(), origin: 'http://evil.example' }), status: 403 },
    {
      name: 'its own port on another scheme',
      headers: () => ({ ...withToken(), origin: `https://127.0.0.1:${host.port}` }),
      status: 403,
    },
    { name: 'its own Origin', headers: () => ({ ...withToken(), origin: host.origin }), status: 200 },
    { name: 'localhost', headers: () => ({ ...withToken(), host: `localhost:${host.port}` }), status: 200 },
    { name: 'the token alone', headers: withToken, status: 200 },
    { name: 'an unknown command', command: 'no_such_command', headers: withToken, status: 404 },
  ];
  for (const { name, command = 'vault_default_path', headers, status } of cases) {
    test(`${command} with ${name} answers ${status}`, async () => {
      const answer = await invoke(command, headers());
      assert.equal(answer.status, status, answer.body);
      assert.equal(answer.headers['access-control-allow-origin'], undefined);
    });
  }

  test('a granted invoke answers JSON', async () => {
    const answer = await invoke('vault_default_path', withToken());
    assert.match(answer.headers['content-type'] ?? '', /^application\/json/);
    assert.equal(JSON.parse(answer.body), `${host.home}/Documents/vorn`);
  });

  test('the page itself needs no token, and plain fetch gets the same refusals', async () => {
    const page = await fetch(new URL('/', host.origin));
    assert.equal(page.status, 200);
    assert.match(await page.text(), /<div id="root">/);

    const refused = await fetch(new URL('/invoke/vault_default_path', host.origin), { method: 'POST', body: '{}' });
    assert.equal(refused.status, 401);
  });

  test('the socket wants the token as a subprotocol and greets with its id', async () => {
    assert.equal((await openSocket(host.port, 'vorn')).status, 401);

    const opened = await openSocket(host.port, `vorn, vorn.token.${host.token}`);
    assert.equal(opened.status, 101);
    assert.equal(opened.protocol, 'vorn');
    const hello = JSON.parse(opened.first ?? 'null') as { type?: unknown; socket?: unknown };
    assert.equal(hello.type, 'hello');
    assert.equal(typeof hello.socket, 'string');
  });
});
