// AssemblyAI takes audio messages of 50 to 1000 ms and hangs up on anything
// shorter ("Input duration violation"), while the feed delivers 20 ms frames;
// frames are gathered here into chunks the service accepts.

export const CHUNK_MS = 100;
export const MIN_CHUNK_MS = 50;
const MAX_CHUNK_MS = 1000;

export class AudioChunker {
  private pending: Uint8Array[] = [];
  private pendingBytes = 0;

  constructor(private readonly sampleRate: number) {}

  /** Takes a frame; gives the chunks now due (each at most 1000 ms). */
  push(samples: Int16Array): Uint8Array<ArrayBuffer>[] {
    this.pending.push(new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength).slice());
    this.pendingBytes += samples.byteLength;
    return this.pendingBytes >= this.bytes(CHUNK_MS) ? this.take(false) : [];
  }

  /** What is held, when it is long enough to go on its own; `pad` fills a short rest with silence instead. */
  flush(pad: boolean): Uint8Array<ArrayBuffer>[] {
    if (this.pendingBytes === 0) return [];
    if (this.pendingBytes < this.bytes(MIN_CHUNK_MS) && !pad) return [];
    return this.take(pad);
  }

  private take(pad: boolean): Uint8Array<ArrayBuffer>[] {
    const total = pad ? Math.max(this.pendingBytes, this.bytes(MIN_CHUNK_MS)) : this.pendingBytes;
    const joined = new Uint8Array(total);
    let offset = 0;
    for (const part of this.pending) {
      joined.set(part, offset);
      offset += part.byteLength;
    }
    this.pending = [];
    this.pendingBytes = 0;
    // Equal pieces, so that splitting a long block never leaves a piece too short to send.
    const pieces = Math.ceil(total / this.bytes(MAX_CHUNK_MS));
    const size = Math.ceil(total / pieces / 2) * 2;
    const chunks: Uint8Array<ArrayBuffer>[] = [];
    for (let start = 0; start < total; start += size) chunks.push(joined.slice(start, Math.min(total, start + size)));
    return chunks;
  }

  private bytes(ms: number): number {
    // 16-bit mono: two bytes a sample.
    return Math.round((ms * this.sampleRate) / 1000) * 2;
  }
}
