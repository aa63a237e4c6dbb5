import { toBase64 } from '../base/base64';
import { messageOf } from './errors';
import type { Host } from './host';
import { callSafely } from './listeners';
import type { Channel, ChannelMessage } from './socket';

// A WebSocket-like object over the host's WebSocket facility (docs/bridge.md,
// "Host WebSocket facility"). The page's own WebSocket cannot send request
// headers, which several recognition providers require for authentication.

export const CLOSE_NORMAL = 1000;
export const CLOSE_ABNORMAL = 1006;
const DISCONNECT_REASON = 'Disconnected by client';

export interface SocketOpenEvent {
  readonly type: 'open';
}
export interface SocketMessageEvent {
  readonly type: 'message';
  readonly data: string | ArrayBuffer;
}
export interface SocketErrorEvent {
  readonly type: 'error';
  readonly message: string;
}
export interface SocketCloseEvent {
  readonly type: 'close';
  readonly code: number;
  readonly reason: string;
}

export interface SocketEventMap {
  open: SocketOpenEvent;
  message: SocketMessageEvent;
  error: SocketErrorEvent;
  close: SocketCloseEvent;
}

export type SocketData = string | ArrayBuffer | ArrayBufferView;

export const SOCKET_CONNECTING = 0;
export const SOCKET_OPEN = 1;
export const SOCKET_CLOSED = 3;

export interface SocketAdaptor {
  /** 0 while connecting, 1 when open, 3 once ended. */
  readonly readyState: number;
  readonly closed: boolean;
  addEventListener<K extends keyof SocketEventMap>(type: K, handler: (event: SocketEventMap[K]) => void): void;
  removeEventListener<K extends keyof SocketEventMap>(type: K, handler: (event: SocketEventMap[K]) => void): void;
  send(data: SocketData): void;
  close(code?: number, reason?: string): void;
}

export interface SocketOptions {
  /** Extra request headers of the opening handshake. */
  readonly headers?: Readonly<Record<string, string>>;
}

type Handlers = { [K in keyof SocketEventMap]: Set<(event: SocketEventMap[K]) => void> };

class HostSocket implements SocketAdaptor {
  private connectionId: string | null = null;
  private channel: Channel | null = null;
  private ended = false;
  private failed = false;
  /** Frames that arrived before the connect answer; delivered right after "open". */
  private early: ChannelMessage[] = [];
  private sendChain: Promise<void> = Promise.resolve();
  private readonly handlers: Handlers = { open: new Set(), message: new Set(), error: new Set(), close: new Set() };

  constructor(
    private readonly host: Host,
    url: string,
    options: SocketOptions,
  ) {
    void this.connect(url, Object.entries(options.headers ?? {}));
  }

  get readyState(): number {
    if (this.ended) return SOCKET_CLOSED;
    return this.connectionId === null ? SOCKET_CONNECTING : SOCKET_OPEN;
  }

  get closed(): boolean {
    return this.ended;
  }

  addEventListener<K extends keyof SocketEventMap>(type: K, handler: (event: SocketEventMap[K]) => void): void {
    this.handlers[type].add(handler);
  }

  removeEventListener<K extends keyof SocketEventMap>(type: K, handler: (event: SocketEventMap[K]) => void): void {
    this.handlers[type].delete(handler);
  }

  send(data: SocketData): void {
    const id = this.connectionId;
    if (this.ended || id === null) return;
    // Encoded now: the caller may reuse its buffer as soon as send returns.
    const args = typeof data === 'string' ? { id, text: data, base64: null } : { id, text: null, base64: toBase64(data) };
    this.sendChain = this.sendChain.then(() =>
      this.host.invoke('shell_ws_send', args).then(
        () => undefined,
        (failure: unknown) => this.fail(messageOf(failure), true),
      ),
    );
  }

  close(code = CLOSE_NORMAL, reason = ''): void {
    if (this.ended) return;
    this.end(code, reason);
    const id = this.connectionId;
    if (id !== null) this.sendChain = this.sendChain.then(() => this.disconnect(id));
  }

  private emit<K extends keyof SocketEventMap>(type: K, event: SocketEventMap[K]): void {
    for (const handler of [...this.handlers[type]]) {
      // A handler may close the socket; the others then hear nothing more but the close.
      if (this.ended && type !== 'close') return;
      callSafely(() => handler(event));
    }
  }

  private async connect(url: string, headers: Array<[string, string]>): Promise<void> {
    try {
      const channel = await this.host.createChannel({
        onMessage: (message) => this.receive(message),
        // The host's connection may outlive the page's socket; it is told to go as well.
        onLost: () => this.fail('ipc.channel_lost', true),
      });
      if (this.ended) {
        channel.close();
        return;
      }
      this.channel = channel;
      const id = await this.host.invoke<string>('shell_ws_connect', { url, headers, channel });
      if (this.ended) {
        // Closed while connecting: the late connection is not wanted.
        await this.disconnect(id);
        return;
      }
      this.connectionId = id;
      this.emit('open', { type: 'open' });
      const early = this.early;
      this.early = [];
      for (const message of early) this.receive(message);
    } catch (failure) {
      this.fail(messageOf(failure), false);
    }
  }

  private receive(message: ChannelMessage): void {
    if (this.ended) return;
    if (this.connectionId === null) {
      this.early.push(message);
      return;
    }
    if (message instanceof ArrayBuffer) {
      this.emit('message', { type: 'message', data: message });
      return;
    }
    if (typeof message !== 'object' || message === null) return;
    const frame = message as Record<string, unknown>;
    switch (frame['type']) {
      case 'text':
        if (typeof frame['data'] === 'string') this.emit('message', { type: 'message', data: frame['data'] });
        break;
      case 'close':
        this.end(
          typeof frame['code'] === 'number' ? frame['code'] : CLOSE_ABNORMAL,
          typeof frame['reason'] === 'string' ? frame['reason'] : '',
        );
        break;
      case 'error':
        this.fail(typeof frame['message'] === 'string' ? frame['message'] : 'ws.failed', false);
        break;
      default:
        break;
    }
  }

  /** Once: error handlers, then the end with 1006. */
  private fail(message: string, hostStillConnected: boolean): void {
    if (this.ended || this.failed) return;
    this.failed = true;
    this.emit('error', { type: 'error', message });
    this.end(CLOSE_ABNORMAL, '');
    const id = this.connectionId;
    if (hostStillConnected && id !== null) void this.disconnect(id);
  }

  private end(code: number, reason: string): void {
    if (this.ended) return;
    this.ended = true;
    this.early = [];
    this.channel?.close();
    this.channel = null;
    this.emit('close', { type: 'close', code, reason });
  }

  private async disconnect(id: string): Promise<void> {
    try {
      await this.host.invoke('shell_ws_close', { id, code: CLOSE_NORMAL, reason: DISCONNECT_REASON });
    } catch {
      // The connection is gone either way.
    }
  }
}

export function openHostSocket(host: Host, url: string, options: SocketOptions = {}): SocketAdaptor {
  return new HostSocket(host, url, options);
}
