import { MAX_MESSAGE_CHARS } from '../../socket/socketConnection';
import type { ProviderSocket, SocketHandlers } from '../../socket/providerSocket';
import { COMPRESSION_GZIP, COMPRESSION_NONE, frameLayout } from './volcengineFrame';

// Volcengine may gzip a frame's payload. Inflating takes a turn of the event loop,
// so frames (and the close) go through one chain: each is passed on, inflated,
// only after everything that arrived before it. A payload that cannot be inflated
// is passed on still marked compressed, and the reader refuses it.

export function inflatingSocket(socket: ProviderSocket): ProviderSocket {
  let chain: Promise<void> = Promise.resolve();
  const later = (step: () => Promise<void> | void) => {
    chain = chain.then(step).catch(() => undefined);
  };
  return {
    send: (data) => socket.send(data),
    close: (code) => socket.close(code),
    attach(handlers: SocketHandlers) {
      socket.attach({
        message: (data) => later(async () => handlers.message(typeof data === 'string' ? data : await inflated(data))),
        close: (code, reason) => later(() => handlers.close(code, reason)),
      });
    },
  };
}

async function inflated(data: ArrayBuffer): Promise<ArrayBuffer> {
  const bytes = new Uint8Array(data);
  const layout = frameLayout(bytes);
  if (layout === null || layout.compression !== COMPRESSION_GZIP) return data;
  const payload = await gunzip(layout.payload);
  if (payload === null) return data;
  const frame = new Uint8Array(layout.sizeAt + 4 + payload.length);
  frame.set(bytes.subarray(0, layout.sizeAt));
  frame[2] = (frame[2]! & 0xf0) | COMPRESSION_NONE;
  new DataView(frame.buffer).setUint32(layout.sizeAt, payload.length);
  frame.set(payload, layout.sizeAt + 4);
  return frame.buffer;
}

/** The inflated bytes, or null when they are not gzip or would grow past any real message. */
async function gunzip(payload: Uint8Array): Promise<Uint8Array | null> {
  const reader = new Blob([payload.slice()]).stream().pipeThrough(new DecompressionStream('gzip')).getReader();
  const parts: Uint8Array[] = [];
  let length = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      length += value.length;
      if (length > MAX_MESSAGE_CHARS) {
        await reader.cancel();
        return null;
      }
      parts.push(value);
    }
  } catch {
    return null;
  }
  const joined = new Uint8Array(length);
  let offset = 0;
  for (const part of parts) {
    joined.set(part, offset);
    offset += part.length;
  }
  return joined;
}
