import { describe, expect, it } from 'vitest';
import { openHostSocket, SOCKET_CLOSED, SOCKET_CONNECTING, SOCKET_OPEN, type SocketAdaptor } from './hostSocket';
import { deferred, fakeHost, refuse, settle, type Answer, type FakeHost } from './testing/fakeHost';

function record(socket: SocketAdaptor) {
  const events: unknown[] = [];
  socket.addEventListener('open', () => events.push('open'));
  socket.addEventListener('message', (event) =>
    events.push(typeof event.data === 'string' ? event.data : [...new Uint8Array(event.data)]),
  );
  socket.addEventListener('error', (event) => events.push(`error ${event.message}`));
  socket.addEventListener('close', (event) => events.push(`close ${event.code} ${event.reason}`));
  return events;
}

async function connected(answers: Record<string, Answer> = {}) {
  const host = fakeHost({ shell_ws_connect: () => 'c1', ...answers });
  const socket = openHostSocket(host, 'wss://asr.example/v1', { headers: { authorization: 'Token k' } });
  const events = record(socket);
  await settle();
  return { host, socket, events, channel: host.channels[0]! };
}

const sends = (host: FakeHost) => host.calls.filter((call) => call.command === 'shell_ws_send').map((call) => call.args);

describe('host socket', () => {
  it('connects with the headers as pairs and a channel, then opens', async () => {
    const { host, socket, events } = await connected();
    expect(JSON.parse(JSON.stringify(host.calls[0]))).toEqual({
      command: 'shell_ws_connect',
      args: { url: 'wss://asr.example/v1', headers: [['authorization', 'Token k']], channel: { socket: 'fake-socket', id: 1 } },
    });
    expect(events).toEqual(['open']);
    expect(socket.readyState).toBe(SOCKET_OPEN);
  });

  it('delivers frames that beat the connect answer after "open", in order', async () => {
    const host = fakeHost();
    const answer = deferred<string>();
    host.answer('shell_ws_connect', () => answer.promise);
    const socket = openHostSocket(host, 'wss://x');
    const events = record(socket);
    await settle();
    expect(socket.readyState).toBe(SOCKET_CONNECTING);
    host.channels[0]!.push({ type: 'text', data: 'first' });
    host.channels[0]!.push(new Uint8Array([7]).buffer);
    answer.resolve('c1');
    await settle();
    host.channels[0]!.push({ type: 'text', data: 'third' });
    expect(events).toEqual(['open', 'first', [7], 'third']);
  });

  it.each([
    [{ type: 'close', code: 4001, reason: 'bad key' }, 'close 4001 bad key'],
    [{ type: 'close', code: 1000 }, 'close 1000 '],
    [{ type: 'close' }, 'close 1006 '],
    [{ type: 'close', code: null, reason: null }, 'close 1006 '],
  ])('ends on the close frame %j', async (frame, expected) => {
    const { socket, events, channel } = await connected();
    channel.push(frame);
    channel.push({ type: 'text', data: 'late' });
    expect(events).toEqual(['open', expected]);
    expect(socket.closed).toBe(true);
    expect(socket.readyState).toBe(SOCKET_CLOSED);
    expect(channel.closed).toBe(true);
  });

  it('fails once on an error frame: error handlers, then close 1006', async () => {
    const { events, channel } = await connected();
    channel.push({ type: 'error', message: 'ws.read_failed: reset' });
    channel.handlers.onMessage({ type: 'error', message: 'again' });
    expect(events).toEqual(['open', 'error ws.read_failed: reset', 'close 1006 ']);
  });

  it('fails when the connection cannot be made', async () => {
    const host = fakeHost({ shell_ws_connect: () => refuse('ws.connect_failed: 401') });
    const events = record(openHostSocket(host, 'wss://x'));
    await settle();
    expect(events).toEqual(['error ws.connect_failed: 401', 'close 1006 ']);
  });

  it('fails when the bridge connection carrying it drops', async () => {
    const { events, channel, host } = await connected();
    channel.lose();
    await settle();
    expect(events).toEqual(['open', 'error ipc.channel_lost', 'close 1006 ']);
    expect(host.commands().at(-1)).toBe('shell_ws_close');
  });

  it('sends text and bytes in call order, one after the other', async () => {
    const held = deferred();
    let sending = 0;
    const { host, socket } = await connected({
      shell_ws_send: () => {
        sending += 1;
        return sending === 1 ? held.promise : null;
      },
    });
    socket.send('{"a":1}');
    socket.send(new Uint8Array([0, 255, 16]));
    socket.send(new Int16Array([1]).buffer);
    await settle();
    expect(sends(host)).toHaveLength(1);
    held.resolve(null);
    await settle();
    expect(sends(host)).toEqual([
      { id: 'c1', text: '{"a":1}', base64: null },
      { id: 'c1', text: null, base64: 'AP8Q' },
      { id: 'c1', text: null, base64: 'AQA=' },
    ]);
  });

  it('ignores sends before the connection exists and after the end', async () => {
    const host = fakeHost();
    const answer = deferred<string>();
    host.answer('shell_ws_connect', () => answer.promise);
    const socket = openHostSocket(host, 'wss://x');
    socket.send('too early');
    answer.resolve('c1');
    await settle();
    socket.close();
    socket.send('too late');
    await settle();
    expect(sends(host)).toEqual([]);
  });

  it('a failed send fails the socket once and disconnects', async () => {
    const { host, socket, events } = await connected({ shell_ws_send: () => refuse('ws.send_failed') });
    socket.send('a');
    socket.send('b');
    await settle();
    expect(events).toEqual(['open', 'error ws.send_failed', 'close 1006 ']);
    expect(host.commands().filter((command) => command === 'shell_ws_close')).toHaveLength(1);
  });

  it('close ends at once, then disconnects after the pending sends', async () => {
    const held = deferred();
    const { host, socket, events, channel } = await connected({ shell_ws_send: () => held.promise });
    socket.send('last words');
    socket.close(4000, 'done');
    expect(events).toEqual(['open', 'close 4000 done']);
    channel.handlers.onMessage({ type: 'text', data: 'ignored' });
    await settle();
    expect(host.commands()).toEqual(['shell_ws_connect', 'shell_ws_send']);
    held.resolve(null);
    await settle();
    expect(host.calls.at(-1)).toEqual({
      command: 'shell_ws_close',
      args: { id: 'c1', code: 1000, reason: 'Disconnected by client' },
    });
    expect(events).toEqual(['open', 'close 4000 done']);
  });

  it('close defaults to 1000 and an empty reason, and only counts once', async () => {
    const { socket, events } = await connected();
    socket.close();
    socket.close(4000, 'again');
    expect(events).toEqual(['open', 'close 1000 ']);
  });

  it('a socket closed while connecting disconnects the late connection and never opens', async () => {
    const host = fakeHost();
    const answer = deferred<string>();
    host.answer('shell_ws_connect', () => answer.promise);
    const socket = openHostSocket(host, 'wss://x');
    const events = record(socket);
    await settle();
    socket.close();
    answer.resolve('late');
    await settle();
    expect(events).toEqual(['close 1000 ']);
    expect(host.calls.at(-1)).toEqual({
      command: 'shell_ws_close',
      args: { id: 'late', code: 1000, reason: 'Disconnected by client' },
    });
  });

  it('a handler that closes the socket stops the delivery to the others', async () => {
    const { socket, channel } = await connected();
    const heard: string[] = [];
    socket.addEventListener('message', () => socket.close());
    socket.addEventListener('message', () => heard.push('second'));
    channel.push({ type: 'text', data: 'x' });
    expect(heard).toEqual([]);
  });

  it('removed handlers hear nothing', async () => {
    const { socket, channel } = await connected();
    const heard: unknown[] = [];
    const handler = () => heard.push('message');
    socket.addEventListener('message', handler);
    socket.removeEventListener('message', handler);
    channel.push({ type: 'text', data: 'x' });
    expect(heard).toEqual([]);
  });
});
