import type { Host } from './host';
import { pcmSamples } from './pcm';

export const STAGE_CHUNK_BYTES = 8 * 1024 * 1024;

export interface StageOptions {
  readonly signal?: AbortSignal;
  /** Called after each chunk with the share sent, 0 to 1. */
  readonly onProgress?: (fraction: number) => void;
}

export interface MediaProbe {
  readonly durationMs: number;
  readonly video: boolean;
}

export interface MediaGroup {
  /** Sends a file to the host's staging area, chunk by chunk. */
  stage(id: string, name: string, file: Blob, options?: StageOptions): Promise<void>;
  probe(id: string): Promise<MediaProbe>;
  decode(id: string, vault: string, dir: string, onProgress?: (fraction: number) => void): Promise<unknown>;
  cancel(id: string): Promise<void>;
  pcm(id: string, fromMs: number, toMs: number): Promise<Int16Array>;
  release(id: string): Promise<void>;
}

export function createMediaGroup(host: Host): MediaGroup {
  return {
    async stage(id, name, file, options = {}) {
      const size = file.size;
      let offset = 0;
      // An empty file still sends one chunk, so the host creates the staged file.
      do {
        if (options.signal?.aborted) throw new Error('media.cancelled');
        const end = Math.min(size, offset + STAGE_CHUNK_BYTES);
        await host.invokeRaw('media_stage', {
          body: file.slice(offset, end),
          headers: {
            'x-vorn-id': encodeURIComponent(id),
            'x-vorn-name': encodeURIComponent(name),
            'x-vorn-offset': String(offset),
          },
          fallbackCode: 'media.write_failed',
        });
        offset = end;
        options.onProgress?.(size === 0 ? 1 : Math.min(1, offset / size));
      } while (offset < size);
    },

    probe: (id) => host.invoke<MediaProbe>('media_probe', { id }),

    async decode(id, vault, dir, onProgress) {
      const progress = await host.createChannel({
        onMessage: (thousandths) => {
          if (typeof thousandths === 'number' && Number.isFinite(thousandths)) {
            onProgress?.(Math.min(1, Math.max(0, thousandths / 1000)));
          }
        },
      });
      try {
        return await host.invoke('media_decode', { id, vault, dir, progress });
      } finally {
        progress.close();
      }
    },

    cancel: (id) => host.invoke<void>('media_cancel', { id }),

    async pcm(id, fromMs, toMs) {
      // The span is widened to whole milliseconds so no asked-for sample is cut off.
      const bytes = await host.invoke<ArrayBuffer>('media_pcm', {
        id,
        fromMs: Math.max(0, Math.floor(fromMs)),
        toMs: Math.max(0, Math.ceil(toMs)),
      });
      return pcmSamples(bytes);
    },

    release: (id) => host.invoke<void>('media_release', { id }),
  };
}
