import WebSocket from 'ws';
import type { SocketAdaptor, SocketData, SocketEventMap, SocketOptions } from '../../bridge/hostSocket';

/**
 * The host's WebSocket facility as Node tests stand it in: `ws` sends the request
 * headers of the handshake, as the host does for the page.
 */
export function nodeHostSocket(url: string, options: SocketOptions): SocketAdaptor {
  const socket = new WebSocket(url, { headers: { ...options.headers } });
  socket.binaryType = 'arraybuffer';
  const handlers: { [K in keyof SocketEventMap]: Set<(event: SocketEventMap[K]) => void> } = {
    open: new Set(),
    message: new Set(),
    error: new Set(),
    close: new Set(),
  };
  let ended = false;
  socket.on('open', () => handlers.open.forEach((handler) => handler({ type: 'open' })));
  socket.on('message', (data: ArrayBuffer | Buffer, isBinary: boolean) => {
    const event: SocketEventMap['message'] = { type: 'message', data: isBinary ? (data as ArrayBuffer) : Buffer.from(data as ArrayBuffer).toString('utf8') };
    handlers.message.forEach((handler) => handler(event));
  });
  socket.on('error', (failure: Error) => handlers.error.forEach((handler) => handler({ type: 'error', message: `ws.connect_failed: ${failure.message}` })));
  socket.on('close', (code: number, reason: Buffer) => {
    ended = true;
    handlers.close.forEach((handler) => handler({ type: 'close', code, reason: reason.toString('utf8') }));
  });
  return {
    get readyState() {
      return socket.readyState === WebSocket.CLOSING ? 3 : socket.readyState;
    },
    get closed() {
      return ended;
    },
    addEventListener: (type, handler) => (handlers[type] as Set<typeof handler>).add(handler),
    removeEventListener: (type, handler) => (handlers[type] as Set<typeof handler>).delete(handler),
    send: (data: SocketData) => socket.send(typeof data === 'string' ? data : data instanceof ArrayBuffer ? new Uint8Array(data) : new Uint8Array(data.buffer, data.byteOffset, data.byteLength)),
    close: (code, reason) => socket.close(code, reason),
  };
}
