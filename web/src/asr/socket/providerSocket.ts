import { AsrError, networkError } from '../asrError';
import type { AsrEnvironment, WebSocketLike } from '../environment';
import type { SocketAdaptor } from '../../bridge/hostSocket';

// One socket shape for adapters over the two kinds there are: the page's own
// WebSocket (subprotocols only) and the host's (request headers). Events that
// arrive before the connection attaches its handlers are held, because a socket
// may deliver its first message in the same turn as its opening.

export type SocketTarget =
  | { readonly kind: 'page'; readonly url: string; readonly protocols?: readonly string[] }
  | { readonly kind: 'host'; readonly url: string; readonly headers: Readonly<Record<string, string>> };

export interface SocketHandlers {
  message(data: string | ArrayBuffer): void;
  /** `reason` is the service's close reason text ("" when it gave none). */
  close(code: number, reason: string): void;
}

export interface ProviderSocket {
  send(data: string | Uint8Array<ArrayBuffer>): void;
  close(code: number): void;
  /** Starts delivery; events held so far come first. */
  attach(handlers: SocketHandlers): void;
}

export const CLOSE_NORMAL = 1000;
const CLOSE_ABNORMAL = 1006;
const READY_OPEN = 1;

type Held = { readonly kind: 'message'; readonly data: string | ArrayBuffer } | { readonly kind: 'close'; readonly code: number; readonly reason: string };

interface RawSocket {
  send(data: string | Uint8Array<ArrayBuffer>): void;
  close(code: number): void;
  onOpen(listener: () => void): void;
  onMessage(listener: (data: unknown) => void): void;
  onError(listener: () => void): void;
  onClose(listener: (code: number, reason: string) => void): void;
}

/**
 * Opens a socket: resolves once it is open; a close or error before that rejects
 * with "network" (retryable), and so does an abort ("aborted"), closing the socket.
 */
export function openProviderSocket(env: AsrEnvironment, target: SocketTarget, signal?: AbortSignal): Promise<ProviderSocket> {
  if (signal?.aborted === true) return Promise.reject(networkError('aborted'));
  let raw: RawSocket;
  try {
    raw = createRaw(env, target);
  } catch (failure) {
    return Promise.reject(failure instanceof AsrError ? failure : networkError('socket'));
  }
  return new Promise((resolve, reject) => {
    let opened = false;
    let settled = false;
    const held: Held[] = [];
    let handlers: SocketHandlers | null = null;
    const settle = (error: AsrError | null) => {
      if (settled) return;
      settled = true;
      signal?.removeEventListener('abort', onAbort);
      if (error === null) {
        resolve(socket);
        return;
      }
      raw.close(CLOSE_NORMAL);
      reject(error);
    };
    const onAbort = () => settle(networkError('aborted'));
    const deliver = (event: Held) => {
      if (handlers === null) held.push(event);
      else if (event.kind === 'message') handlers.message(event.data);
      else handlers.close(event.code, event.reason);
    };
    const socket: ProviderSocket = {
      send: (data) => raw.send(data),
      close: (code) => raw.close(code),
      attach(next) {
        handlers = next;
        for (const event of held.splice(0)) deliver(event);
      },
    };
    signal?.addEventListener('abort', onAbort);
    raw.onOpen(() => {
      opened = true;
      settle(null);
    });
    raw.onMessage((data) => {
      if (typeof data === 'string' || data instanceof ArrayBuffer) deliver({ kind: 'message', data });
    });
    raw.onError(() => {
      if (!opened) settle(networkError('connect'));
    });
    raw.onClose((code, reason) => {
      if (!opened) settle(networkError('connect'));
      else deliver({ kind: 'close', code, reason });
    });
  });
}

function createRaw(env: AsrEnvironment, target: SocketTarget): RawSocket {
  if (target.kind === 'page') return fromPage(env.pageSocket(target.url, target.protocols));
  if (env.hostSocket === undefined) throw new AsrError('unsupported', { detail: 'host socket' });
  return fromHost(env.hostSocket(target.url, { headers: target.headers }));
}

function fromPage(socket: WebSocketLike): RawSocket {
  socket.binaryType = 'arraybuffer';
  return {
    // Between the service's close frame and the close event the socket is closing;
    // what is sent then is lost anyway, and the browser complains of it.
    send: (data) => {
      if (socket.readyState === READY_OPEN) socket.send(data);
    },
    close: (code) => socket.close(code),
    onOpen: (listener) => socket.addEventListener('open', listener),
    onMessage: (listener) => socket.addEventListener('message', (event) => listener(event.data)),
    onError: (listener) => socket.addEventListener('error', listener),
    onClose: (listener) => socket.addEventListener('close', (event) => listener(event.code ?? CLOSE_ABNORMAL, event.reason ?? '')),
  };
}

function fromHost(socket: SocketAdaptor): RawSocket {
  return {
    send: (data) => socket.send(data),
    close: (code) => socket.close(code),
    onOpen: (listener) => socket.addEventListener('open', listener),
    onMessage: (listener) => socket.addEventListener('message', (event) => listener(event.data)),
    onError: (listener) => socket.addEventListener('error', listener),
    onClose: (listener) => socket.addEventListener('close', (event) => listener(event.code, event.reason)),
  };
}
