import type { RequestBody } from './operation';

/** `value` as JSON, gzip-compressed when the page can compress, else as plain JSON. */
export async function compressedJson(value: unknown): Promise<RequestBody> {
  const text = JSON.stringify(value);
  if (typeof CompressionStream !== 'function') return { kind: 'json', value };
  try {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('gzip'));
    const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    return { kind: 'raw', bytes, type: 'application/json', gzip: true };
  } catch {
    return { kind: 'json', value };
  }
}
