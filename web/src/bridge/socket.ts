import { bridgeToken } from './token';

// One WebSocket per window carries every channel message and host event. The host
// may post a channel's messages from several threads, so each channel restores
// its own order from the sequence numbers before anything is delivered.

export interface WebSocketLike {
  binaryType: BinaryType;
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  close(code?: number, reason?: string): void;
}

export type WebSocketFactory = (url: string, protocols: string[]) => WebSocketLike;

/** The argument object by which a command learns where to post. */
export interface ChannelArg {
  readonly socket: string;
  readonly id: number;
}

/** A channel can be passed as a command argument as it is. */
export interface Channel extends ChannelArg {
  close(): void;
  toJSON(): ChannelArg;
}

/** A JSON channel message as sent, or the payload bytes of a binary one. */
export type ChannelMessage = unknown;

export interface ChannelHandlers {
  onMessage: (message: ChannelMessage) => void;
  /** The connection carrying the channel ended; the host will post nothing more. */
  onLost?: () => void;
}

export type HostEventListener = (payload: unknown) => void;

export interface BridgeSocketOptions {
  readonly url: string;
  readonly token: string | null;
  readonly connect?: WebSocketFactory;
  /** Waits before successive reconnection attempts; the last one repeats. */
  readonly retryDelaysMs?: readonly number[];
}

const BINARY_HEADER_BYTES = 8;
const MAX_CHANNEL_ID = 0xffff_ffff;
// A message that never arrives must not make a channel hold everything after it
// forever; past this many held messages the gap is given up.
const MAX_HELD_MESSAGES = 1024;
const DEFAULT_RETRY_DELAYS_MS = [250, 500, 1000, 2000, 4000] as const;

class OrderedChannel {
  private nextSeq = 0;
  private readonly held = new Map<number, ChannelMessage>();
  private closed = false;

  constructor(readonly handlers: ChannelHandlers) {}

  receive(seq: number, message: ChannelMessage): void {
    if (this.closed || seq < this.nextSeq || this.held.has(seq)) return;
    this.held.set(seq, message);
    if (!this.held.has(this.nextSeq) && this.held.size > MAX_HELD_MESSAGES) {
      this.nextSeq = Math.min(...this.held.keys());
    }
    while (!this.closed && this.held.has(this.nextSeq)) {
      const next = this.held.get(this.nextSeq);
      this.held.delete(this.nextSeq);
      this.nextSeq += 1;
      deliver(this.handlers.onMessage, next);
    }
  }

  close(): void {
    this.closed = true;
    this.held.clear();
  }
}

export class BridgeSocket {
  private ws: WebSocketLike | null = null;
  private socketId: string | null = null;
  private idWaiters: Array<(socketId: string) => void> = [];
  private readonly channels = new Map<number, OrderedChannel>();
  private readonly listeners = new Map<string, Set<HostEventListener>>();
  private lastChannelId = 0;
  private failedAttempts = 0;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private ended = false;
  private readonly connectSocket: WebSocketFactory;
  private readonly retryDelaysMs: readonly number[];

  constructor(private readonly options: BridgeSocketOptions) {
    this.connectSocket = options.connect ?? ((url, protocols) => new WebSocket(url, protocols));
    this.retryDelaysMs = options.retryDelaysMs ?? DEFAULT_RETRY_DELAYS_MS;
    this.open();
  }

  /** The host's id of the current connection, once it has greeted us. */
  id(): Promise<string> {
    if (this.socketId !== null) return Promise.resolve(this.socketId);
    return new Promise((resolve) => this.idWaiters.push(resolve));
  }

  async createChannel(handlers: ChannelHandlers): Promise<Channel> {
    let socket = await this.id();
    // The connection may have been replaced while this waited.
    while (socket !== this.socketId) socket = await this.id();
    const id = this.allocateChannelId();
    const channel = new OrderedChannel(handlers);
    this.channels.set(id, channel);
    const arg: ChannelArg = { socket, id };
    return {
      socket,
      id,
      close: () => {
        if (this.channels.get(id) === channel) this.channels.delete(id);
        channel.close();
      },
      toJSON: () => arg,
    };
  }

  /** Listens to a host event; returns the remover. */
  on(name: string, listener: HostEventListener): () => void {
    let set = this.listeners.get(name);
    if (!set) {
      set = new Set();
      this.listeners.set(name, set);
    }
    set.add(listener);
    return () => {
      set.delete(listener);
    };
  }

  /** Ends the connection for good (the page is going away). */
  close(): void {
    this.ended = true;
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    const ws = this.ws;
    this.connectionLost();
    ws?.close(1000);
  }

  private allocateChannelId(): number {
    // Ids only need to be unique among the channels alive on this connection.
    do {
      this.lastChannelId = this.lastChannelId >= MAX_CHANNEL_ID ? 1 : this.lastChannelId + 1;
    } while (this.channels.has(this.lastChannelId));
    return this.lastChannelId;
  }

  private open(): void {
    const protocols = this.options.token === null ? ['vorn'] : ['vorn', `vorn.token.${this.options.token}`];
    let ws: WebSocketLike;
    try {
      ws = this.connectSocket(this.options.url, protocols);
    } catch {
      this.scheduleRetry();
      return;
    }
    ws.binaryType = 'arraybuffer';
    ws.onmessage = (event) => {
      if (ws === this.ws) this.receive(event.data);
    };
    ws.onclose = () => {
      if (ws !== this.ws) return;
      this.connectionLost();
      this.scheduleRetry();
    };
    this.ws = ws;
  }

  private connectionLost(): void {
    this.ws = null;
    this.socketId = null;
    const lost = [...this.channels.values()];
    this.channels.clear();
    for (const channel of lost) {
      channel.close();
      if (channel.handlers.onLost) deliver(channel.handlers.onLost, undefined);
    }
  }

  private scheduleRetry(): void {
    if (this.ended) return;
    const delays = this.retryDelaysMs;
    const delay = delays[Math.min(this.failedAttempts, delays.length - 1)] ?? 1000;
    this.failedAttempts += 1;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      if (!this.ended) this.open();
    }, delay);
  }

  private receive(data: unknown): void {
    if (data instanceof ArrayBuffer) {
      this.receiveBinary(data);
    } else if (typeof data === 'string') {
      this.receiveText(data);
    }
  }

  private receiveBinary(data: ArrayBuffer): void {
    if (data.byteLength < BINARY_HEADER_BYTES) return;
    const header = new DataView(data, 0, BINARY_HEADER_BYTES);
    const id = header.getUint32(0, true);
    const seq = header.getUint32(4, true);
    this.channels.get(id)?.receive(seq, data.slice(BINARY_HEADER_BYTES));
  }

  private receiveText(text: string): void {
    let frame: unknown;
    try {
      frame = JSON.parse(text);
    } catch {
      return;
    }
    if (typeof frame !== 'object' || frame === null) return;
    const fields = frame as Record<string, unknown>;
    switch (fields['type']) {
      case 'hello':
        if (typeof fields['socket'] === 'string') this.greeted(fields['socket']);
        break;
      case 'channel':
        if (isU32(fields['id']) && isU32(fields['seq'])) {
          this.channels.get(fields['id'])?.receive(fields['seq'], fields['message']);
        }
        break;
      case 'event':
        if (typeof fields['name'] === 'string') this.dispatchEvent(fields['name'], fields['payload']);
        break;
      default:
        break;
    }
  }

  private greeted(socketId: string): void {
    this.socketId = socketId;
    this.failedAttempts = 0;
    const waiters = this.idWaiters;
    this.idWaiters = [];
    for (const resolve of waiters) resolve(socketId);
  }

  private dispatchEvent(name: string, payload: unknown): void {
    for (const listener of [...(this.listeners.get(name) ?? [])]) deliver(listener, payload);
  }
}

// One faulty receiver must not stop delivery to the others; its failure is still
// reported as an uncaught error.
function deliver<T>(receiver: (value: T) => void, value: T): void {
  try {
    receiver(value);
  } catch (failure) {
    queueMicrotask(() => {
      throw failure;
    });
  }
}

function isU32(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= MAX_CHANNEL_ID;
}

let windowSocket: BridgeSocket | null = null;

/** The socket of this window, opened on first use. */
export function bridgeSocket(): BridgeSocket {
  if (windowSocket === null) {
    const scheme = window.location.protocol === 'https:' ? 'wss' : 'ws';
    windowSocket = new BridgeSocket({ url: `${scheme}://${window.location.host}/ws`, token: bridgeToken() });
  }
  return windowSocket;
}

/** Creates a channel on this window's socket. */
export function createChannel(handlers: ChannelHandlers): Promise<Channel> {
  return bridgeSocket().createChannel(handlers);
}
