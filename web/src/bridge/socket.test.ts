import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BridgeSocket, type ChannelMessage, type WebSocketLike } from './socket';

class FakeWebSocket implements WebSocketLike {
  binaryType: BinaryType = 'blob';
  onopen: WebSocketLike['onopen'] = null;
  onmessage: WebSocketLike['onmessage'] = null;
  onclose: WebSocketLike['onclose'] = null;
  onerror: WebSocketLike['onerror'] = null;
  closedWith: number | undefined;

  constructor(
    readonly url: string,
    readonly protocols: string[],
  ) {}

  close(code?: number): void {
    this.closedWith = code;
  }

  deliver(data: string | ArrayBuffer): void {
    this.onmessage?.({ data } as MessageEvent);
  }

  json(frame: unknown): void {
    this.deliver(JSON.stringify(frame));
  }

  binary(id: number, seq: number, payload: number[]): void {
    const frame = new ArrayBuffer(8 + payload.length);
    const view = new DataView(frame);
    view.setUint32(0, id, true);
    view.setUint32(4, seq, true);
    new Uint8Array(frame, 8).set(payload);
    this.deliver(frame);
  }

  drop(): void {
    this.onclose?.({ code: 1006 } as CloseEvent);
  }
}

function connect(token: string | null = 'tok') {
  const sockets: FakeWebSocket[] = [];
  const bridge = new BridgeSocket({
    url: 'ws://127.0.0.1:9/ws',
    token,
    retryDelaysMs: [100, 300],
    connect: (url, protocols) => {
      const ws = new FakeWebSocket(url, protocols);
      sockets.push(ws);
      return ws;
    },
  });
  const current = () => {
    const ws = sockets.at(-1);
    if (!ws) throw new Error('no socket opened');
    return ws;
  };
  return { bridge, sockets, current };
}

async function channelOn(bridge: BridgeSocket, ws: FakeWebSocket, socketId = 's1') {
  const received: ChannelMessage[] = [];
  const lost = vi.fn();
  ws.json({ type: 'hello', socket: socketId });
  const channel = await bridge.createChannel({ onMessage: (message) => received.push(message), onLost: lost });
  return { channel, received, lost };
}

const bytesOf = (message: ChannelMessage) => [...new Uint8Array(message as ArrayBuffer)];

describe('BridgeSocket', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ['tok', ['vorn', 'vorn.token.tok']],
    [null, ['vorn']],
  ])('offers the token %s as a subprotocol', (token, protocols) => {
    const { current } = connect(token);
    expect(current().url).toBe('ws://127.0.0.1:9/ws');
    expect(current().protocols).toEqual(protocols);
    expect(current().binaryType).toBe('arraybuffer');
  });

  it('hands out channels only after hello, serialising to the wire argument', async () => {
    const { bridge, current } = connect();
    let made = false;
    const pending = bridge.createChannel({ onMessage: () => undefined }).then((channel) => {
      made = true;
      return channel;
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(made).toBe(false);

    current().json({ type: 'hello', socket: 'abc' });
    const first = await pending;
    const second = await bridge.createChannel({ onMessage: () => undefined });
    expect(JSON.parse(JSON.stringify({ frames: first }))).toEqual({ frames: { socket: 'abc', id: first.id } });
    expect(second.id).not.toBe(first.id);
  });

  it.each([
    { name: 'in order', seqs: [0, 1, 2, 3] },
    { name: 'reversed', seqs: [3, 2, 1, 0] },
    { name: 'shuffled with duplicates', seqs: [2, 0, 2, 3, 0, 1, 1] },
  ])('delivers JSON messages by sequence number: $name', async ({ seqs }) => {
    const { bridge, current } = connect();
    const { channel, received } = await channelOn(bridge, current());
    for (const seq of seqs) current().json({ type: 'channel', id: channel.id, seq, message: { n: seq } });
    expect(received).toEqual([{ n: 0 }, { n: 1 }, { n: 2 }, { n: 3 }]);
  });

  it('holds messages behind a gap until the gap is filled', async () => {
    const { bridge, current } = connect();
    const { channel, received } = await channelOn(bridge, current());
    current().json({ type: 'channel', id: channel.id, seq: 1, message: 'b' });
    current().json({ type: 'channel', id: channel.id, seq: 2, message: 'c' });
    expect(received).toEqual([]);
    current().json({ type: 'channel', id: channel.id, seq: 0, message: 'a' });
    expect(received).toEqual(['a', 'b', 'c']);
  });

  it('gives up a gap that never fills once too many messages wait behind it', async () => {
    const { bridge, current } = connect();
    const { channel, received } = await channelOn(bridge, current());
    for (let seq = 1; seq <= 1024; seq += 1) current().json({ type: 'channel', id: channel.id, seq, message: seq });
    expect(received).toEqual([]);
    current().json({ type: 'channel', id: channel.id, seq: 1025, message: 1025 });
    expect(received).toHaveLength(1025);
    expect(received[0]).toBe(1);
    current().json({ type: 'channel', id: channel.id, seq: 0, message: 0 });
    current().json({ type: 'channel', id: channel.id, seq: 1026, message: 1026 });
    expect(received.slice(-2)).toEqual([1025, 1026]);
  });

  it('reads the binary header as little-endian id and seq and passes the payload alone', async () => {
    const { bridge, current } = connect();
    const { channel, received } = await channelOn(bridge, current());
    const { channel: other, received: otherReceived } = await channelOn(bridge, current());

    current().binary(channel.id, 1, [3, 4]);
    current().binary(other.id, 0, [9]);
    current().binary(channel.id, 0, [1, 2]);
    current().binary(channel.id, 2, []);

    expect(received.map(bytesOf)).toEqual([[1, 2], [3, 4], []]);
    expect(otherReceived.map(bytesOf)).toEqual([[9]]);
  });

  it('orders binary and JSON messages of one channel together', async () => {
    const { bridge, current } = connect();
    const { channel, received } = await channelOn(bridge, current());
    current().json({ type: 'channel', id: channel.id, seq: 1, message: 'text' });
    current().binary(channel.id, 0, [7]);
    expect(received).toHaveLength(2);
    expect(bytesOf(received[0])).toEqual([7]);
    expect(received[1]).toBe('text');
  });

  it.each([
    ['a frame shorter than the header', new ArrayBuffer(7)],
    ['malformed JSON', '{"type":"channel"'],
    ['a negative seq', JSON.stringify({ type: 'channel', id: 1, seq: -1, message: 'x' })],
    ['a fractional id', JSON.stringify({ type: 'channel', id: 1.5, seq: 0, message: 'x' })],
    ['an unknown channel', JSON.stringify({ type: 'channel', id: 77, seq: 0, message: 'x' })],
  ])('ignores %s', async (_name, data) => {
    const { bridge, current } = connect();
    const { received } = await channelOn(bridge, current());
    current().deliver(data);
    expect(received).toEqual([]);
  });

  it('delivers nothing to a closed channel', async () => {
    const { bridge, current } = connect();
    const { channel, received } = await channelOn(bridge, current());
    current().json({ type: 'channel', id: channel.id, seq: 1, message: 'held' });
    channel.close();
    current().json({ type: 'channel', id: channel.id, seq: 0, message: 'late' });
    expect(received).toEqual([]);
  });

  it('dispatches events to the listeners of their name until removed', () => {
    const { bridge, current } = connect();
    const visible: unknown[] = [];
    const tray: unknown[] = [];
    const removeVisible = bridge.on('vorn:main-visible', (payload) => visible.push(payload));
    bridge.on('vorn:tray', (payload) => tray.push(payload));

    current().json({ type: 'event', name: 'vorn:main-visible', payload: true });
    current().json({ type: 'event', name: 'vorn:tray', payload: 'toggle' });
    removeVisible();
    current().json({ type: 'event', name: 'vorn:main-visible', payload: false });

    expect(visible).toEqual([true]);
    expect(tray).toEqual(['toggle']);
  });

  it('reconnects with growing delays and drops the channels of the lost connection', async () => {
    const { bridge, sockets, current } = connect();
    const { channel, received, lost } = await channelOn(bridge, current());
    const first = current();

    first.drop();
    expect(lost).toHaveBeenCalledOnce();
    await vi.advanceTimersByTimeAsync(99);
    expect(sockets).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets).toHaveLength(2);

    current().drop();
    await vi.advanceTimersByTimeAsync(299);
    expect(sockets).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets).toHaveLength(3);

    // The old connection may still flush a frame; nothing of it reaches anyone.
    first.json({ type: 'channel', id: channel.id, seq: 0, message: 'stale' });
    current().json({ type: 'hello', socket: 's2' });
    current().json({ type: 'channel', id: channel.id, seq: 0, message: 'foreign' });
    expect(received).toEqual([]);
    await expect(bridge.id()).resolves.toBe('s2');

    // A greeting resets the backoff.
    current().drop();
    await vi.advanceTimersByTimeAsync(100);
    expect(sockets).toHaveLength(4);
  });

  it('stops for good when closed', async () => {
    const { bridge, sockets, current } = connect();
    current().json({ type: 'hello', socket: 's1' });
    bridge.close();
    expect(current().closedWith).toBe(1000);
    current().drop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(sockets).toHaveLength(1);
  });
});
