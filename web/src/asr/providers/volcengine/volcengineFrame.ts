import { protocolError } from '../../asrError';
import { isObject } from '../../messageFields';
import type { JsonObject } from '../../socket/socketConnection';

// Volcengine's binary framing (big-endian): a 4-byte header (version and header
// size, message type and flags, serialisation and compression, a reserved byte),
// then for server frames an optional sequence number, for error frames an error
// code, then the payload size and the payload.

const MESSAGE_FULL_REQUEST = 1;
const MESSAGE_AUDIO = 2;
const MESSAGE_SERVER_RESPONSE = 9;
const MESSAGE_ERROR = 15;
const FLAG_SEQUENCE = 1;
const FLAG_LAST = 2;
const SERIALISATION_NONE = 0;
const SERIALISATION_JSON = 1;
export const COMPRESSION_NONE = 0;
export const COMPRESSION_GZIP = 1;
const VERSION = 1;

function encodeFrame(messageType: number, flags: number, serialisation: number, payload: Uint8Array): Uint8Array<ArrayBuffer> {
  const frame = new Uint8Array(8 + payload.length);
  frame[0] = (VERSION << 4) | 1;
  frame[1] = (messageType << 4) | flags;
  frame[2] = (serialisation << 4) | COMPRESSION_NONE;
  new DataView(frame.buffer).setUint32(4, payload.length);
  frame.set(payload, 8);
  return frame;
}

export function fullRequestFrame(request: unknown): Uint8Array<ArrayBuffer> {
  return encodeFrame(MESSAGE_FULL_REQUEST, 0, SERIALISATION_JSON, new TextEncoder().encode(JSON.stringify(request)));
}

export function audioFrame(pcm: Uint8Array, last: boolean): Uint8Array<ArrayBuffer> {
  return encodeFrame(MESSAGE_AUDIO, last ? FLAG_LAST : 0, SERIALISATION_NONE, pcm);
}

/** Where a frame's parts lie; null when the bytes are too short for what the header announces. */
export interface FrameLayout {
  readonly messageType: number;
  readonly flags: number;
  readonly serialisation: number;
  readonly compression: number;
  readonly errorCode?: number;
  /** Offset of the 32-bit payload size. */
  readonly sizeAt: number;
  readonly payload: Uint8Array;
}

export function frameLayout(bytes: Uint8Array): FrameLayout | null {
  if (bytes.length < 4 || bytes[0]! >> 4 !== VERSION) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const messageType = bytes[1]! >> 4;
  const flags = bytes[1]! & 0x0f;
  let offset = (bytes[0]! & 0x0f) * 4;
  if (offset < 4) return null;
  if (flags & FLAG_SEQUENCE) offset += 4;
  let errorCode: number | undefined;
  if (messageType === MESSAGE_ERROR) {
    if (bytes.length < offset + 4) return null;
    errorCode = view.getUint32(offset);
    offset += 4;
  }
  if (bytes.length < offset + 4) return null;
  const size = view.getUint32(offset);
  if (bytes.length < offset + 4 + size) return null;
  return {
    messageType,
    flags,
    serialisation: bytes[2]! >> 4,
    compression: bytes[2]! & 0x0f,
    ...(errorCode === undefined ? {} : { errorCode }),
    sizeAt: offset,
    payload: bytes.subarray(offset + 4, offset + 4 + size),
  };
}

export type ServerFrame =
  | { readonly kind: 'response'; readonly last: boolean; readonly payload: JsonObject }
  | { readonly kind: 'error'; readonly code: number };

/** Reads a server frame whose payload is already inflated; throws "protocol" on anything else. */
export function readServerFrame(data: ArrayBuffer): ServerFrame {
  const layout = frameLayout(new Uint8Array(data));
  if (layout === null) throw protocolError('volcengine short frame');
  if (layout.compression !== COMPRESSION_NONE) throw protocolError('volcengine payload not readable');
  if (layout.messageType === MESSAGE_ERROR) return { kind: 'error', code: layout.errorCode ?? 0 };
  if (layout.messageType !== MESSAGE_SERVER_RESPONSE) throw protocolError('volcengine message type');
  if (layout.serialisation !== SERIALISATION_JSON) throw protocolError('volcengine serialisation');
  let payload: unknown;
  try {
    payload = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(layout.payload));
  } catch {
    throw protocolError('volcengine payload json');
  }
  if (!isObject(payload)) throw protocolError('volcengine payload');
  return { kind: 'response', last: (layout.flags & FLAG_LAST) !== 0, payload };
}
