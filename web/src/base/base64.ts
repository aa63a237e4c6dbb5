// Binary payloads that travel inside JSON (the host's socket facility, providers
// that take audio as text) are base64. Converted in slices: spreading a whole
// buffer into one call overflows the argument limit for large payloads.

const SLICE_BYTES = 0x8000;

export function toBase64(data: ArrayBuffer | ArrayBufferView): string {
  const bytes = data instanceof ArrayBuffer ? new Uint8Array(data) : new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  let binary = '';
  for (let i = 0; i < bytes.length; i += SLICE_BYTES) binary += String.fromCharCode(...bytes.subarray(i, i + SLICE_BYTES));
  return btoa(binary);
}
