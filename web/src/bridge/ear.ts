import type { Host } from './host';
import { decodeAudioBlock, encodeAudioBlock, type SpeechAudio } from './pcm';

export interface PlayOptions {
  /** The output device, or null for the default one. */
  readonly deviceId?: string | null;
  /** 0 to 1. */
  readonly volume: number;
}

export interface EarGroup {
  voices(): Promise<unknown[]>;
  synthesize(text: string, voiceId: string | null, rate: number): Promise<SpeechAudio>;
  outputs(): Promise<unknown[]>;
  play(audio: SpeechAudio, options: PlayOptions): Promise<unknown>;
  /** Cuts off every play begun before this call. */
  stop(): Promise<void>;
  /** The cached audio of `key`, or null when it is not cached. */
  get(key: string): Promise<SpeechAudio | null>;
  put(key: string, audio: SpeechAudio): Promise<void>;
  retain(keys: readonly string[]): Promise<void>;
}

const RAW_FAILURE = 'ear.failed';

export function createEarGroup(host: Host): EarGroup {
  // Plays carry the epoch they started in; a stop moves it on first, so the host
  // can tell which plays it must cut off.
  let epoch = 0;
  return {
    voices: () => host.invoke<unknown[]>('ear_voices'),
    async synthesize(text, voiceId, rate) {
      return decodeAudioBlock(await host.invoke<ArrayBuffer>('ear_synthesize', { text, voiceId, rate }));
    },
    outputs: () => host.invoke<unknown[]>('audio_list_devices', { source: 'system' }),
    play: (audio, options) =>
      host.invokeRaw('ear_play', {
        body: encodeAudioBlock(audio),
        headers: {
          'x-ear-device': options.deviceId ?? '',
          'x-ear-volume': String(options.volume),
          'x-ear-epoch': String(epoch),
        },
        fallbackCode: RAW_FAILURE,
      }),
    async stop() {
      epoch += 1;
      await host.invoke('ear_stop', { epoch });
    },
    async get(key) {
      const bytes = await host.invoke<ArrayBuffer>('ear_cache_get', { key });
      return bytes.byteLength < 4 ? null : decodeAudioBlock(bytes);
    },
    async put(key, audio) {
      await host.invokeRaw('ear_cache_put', {
        body: encodeAudioBlock(audio),
        headers: { 'x-ear-key': key },
        fallbackCode: RAW_FAILURE,
      });
    },
    async retain(keys) {
      await host.invoke('ear_cache_retain', { keys });
    },
  };
}
