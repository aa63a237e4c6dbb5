import { createChain } from './chain';
import type { Host } from './host';
import { createListeners, type Remove } from './listeners';
import { pcmSamples } from './pcm';
import type { Channel, ChannelMessage } from './socket';

export interface AudioCapabilities {
  readonly systemLoopback: boolean;
  readonly processLoopback: boolean;
  readonly rawMicMode: boolean;
}

/** What to capture: a source, optionally one device of it, or one process's sound. */
export interface CaptureRequest {
  readonly source: 'mic' | 'system';
  readonly deviceId?: string | null;
  readonly processId?: number | null;
}

/** A program playing sound now; a capture names it by `pid`. */
export interface ProgramEntry {
  readonly pid: number;
  readonly name: string;
  /** A freedesktop icon name, or null. */
  readonly icon: string | null;
}

export interface SpeechChange {
  readonly speaking: boolean;
  readonly tMs: number;
}

export type FrameListener = (samples: Int16Array, startMs: number) => void;

export interface RecordingGroup {
  start(vault: string, dir: string, format: string | null): Promise<void>;
  stop(): Promise<unknown>;
}

export interface AudioGroup {
  capabilities(): Promise<AudioCapabilities>;
  listDevices(source: string): Promise<unknown[]>;
  /** The programs playing sound now, once each. */
  listPrograms(): Promise<ProgramEntry[]>;
  start(request: CaptureRequest): Promise<void>;
  stop(): Promise<void>;
  onFrame(listener: FrameListener): Remove;
  onLevel(listener: (level: number | null) => void): Remove;
  onSpeech(listener: (change: SpeechChange) => void): Remove;
  onError(listener: (code: string) => void): Remove;
  drainRing(ms: number): Promise<Int16Array>;
  readonly recording: RecordingGroup;
}

export const FRAME_MS = 20;
/**
 * Reported on the error listeners when the bridge connection carrying a capture
 * drops: the host can post nothing more on it, so the capture is as good as ended.
 */
export const CHANNEL_LOST = 'ipc.channel_lost';

export interface AudioOptions {
  /** Settles when the capture left by an earlier load of the page has been stopped. */
  readonly leftoversStopped?: Promise<unknown>;
  /** Settles when the recording left by an earlier load of the page has been stopped. */
  readonly recordingLeftoversStopped?: Promise<unknown>;
}

function captureSource(request: CaptureRequest): string {
  return request.processId == null ? request.source : `process:${request.processId}`;
}

function errorText(message: ChannelMessage): string {
  return typeof message === 'string' ? message : JSON.stringify(message);
}

export function createAudioGroup(host: Host, options: AudioOptions = {}): AudioGroup {
  const frames = createListeners<[Int16Array, number]>();
  const levels = createListeners<[number | null]>();
  const speech = createListeners<[SpeechChange]>();
  const errors = createListeners<[string]>();
  // Starts and stops reach the host one after another, the first after the stop of
  // whatever an earlier load of the page left running: sent side by side, the host
  // could run a stop before the start it was meant to end and keep capturing.
  const inOrder = createChain(options.leftoversStopped);

  // Every start, stop and capture error takes a new generation; a message of an
  // older one belongs to a capture that is over and is dropped.
  let generation = 0;
  let captureChannels: Channel[] = [];

  const closeCapture = () => {
    for (const channel of captureChannels) channel.close();
    captureChannels = [];
  };

  const captureFailed = (gen: number, code: string) => {
    if (gen !== generation) return;
    generation += 1;
    closeCapture();
    errors.emit(code);
  };

  const openCaptureChannels = (gen: number) => {
    let frameCount = 0;
    const current = () => gen === generation;
    const lost = () => captureFailed(gen, CHANNEL_LOST);
    return Promise.all([
      host.createChannel({
        onMessage: (message) => {
          // A torn frame is dropped without counting, so later frames keep their time.
          if (!current() || !(message instanceof ArrayBuffer) || message.byteLength % 2 !== 0) return;
          const startMs = frameCount * FRAME_MS;
          frameCount += 1;
          frames.emit(pcmSamples(message), startMs);
        },
        onLost: lost,
      }),
      host.createChannel({
        onMessage: (message) => {
          if (current()) levels.emit(typeof message === 'number' ? message : null);
        },
      }),
      host.createChannel({
        onMessage: (message) => captureFailed(gen, errorText(message)),
        onLost: lost,
      }),
      host.createChannel({
        onMessage: (message) => {
          if (current() && isSpeechChange(message)) speech.emit(message);
        },
      }),
    ]);
  };

  const recording = createRecording(host, options.recordingLeftoversStopped, (code) => errors.emit(code));

  return {
    capabilities: () => host.invoke<AudioCapabilities>('audio_capabilities'),
    listDevices: (source) => host.invoke<unknown[]>('audio_list_devices', { source }),
    listPrograms: async () => programsOf(await host.invoke<unknown>('audio_list_programs')),

    async start(request) {
      generation += 1;
      const gen = generation;
      closeCapture();
      const channels = await openCaptureChannels(gen);
      if (gen !== generation) {
        channels.forEach((channel) => channel.close());
        return;
      }
      captureChannels = channels;
      const [framesChannel, levelsChannel, errorsChannel, speechChannel] = channels;
      await inOrder(async () => {
        // A newer start or a stop came while this one waited its turn: it is over already.
        if (gen !== generation) return;
        try {
          await host.invoke('audio_start', {
            source: captureSource(request),
            deviceId: request.deviceId ?? null,
            frames: framesChannel,
            levels: levelsChannel,
            errors: errorsChannel,
            speech: speechChannel,
          });
        } catch (failure) {
          if (gen !== generation) return;
          closeCapture();
          throw failure;
        }
      });
    },

    async stop() {
      generation += 1;
      closeCapture();
      await inOrder(() => host.invoke('audio_stop'));
    },

    onFrame: (listener) => frames.add(listener),
    onLevel: (listener) => levels.add(listener),
    onSpeech: (listener) => speech.add(listener),
    onError: (listener) => errors.add(listener),

    async drainRing(ms) {
      return pcmSamples(await host.invoke<ArrayBuffer>('audio_drain_ring', { ms }));
    },

    recording,
  };
}

function createRecording(host: Host, after: Promise<unknown> | undefined, reportError: (code: string) => void): RecordingGroup {
  const chain = createChain(after);
  let errorsChannel: Channel | null = null;

  const release = () => {
    errorsChannel?.close();
    errorsChannel = null;
  };

  return {
    start: (vault, dir, format) =>
      chain(async () => {
        release();
        // A failing recorder does not end the capture, so its errors leave the
        // capture's generation alone.
        const channel = await host.createChannel({ onMessage: (message) => reportError(errorText(message)) });
        errorsChannel = channel;
        try {
          await host.invoke('lecture_audio_start', { vault, dir, format, errors: channel });
        } catch (failure) {
          if (errorsChannel === channel) release();
          throw failure;
        }
      }),
    stop: () =>
      chain(async () => {
        try {
          return await host.invoke('lecture_audio_stop');
        } finally {
          release();
        }
      }),
  };
}

/** Entries the host sent in a shape the page cannot use are left out. */
function programsOf(answer: unknown): ProgramEntry[] {
  if (!Array.isArray(answer)) return [];
  return answer.flatMap((entry: unknown) => {
    const { pid, name, icon } = (entry ?? {}) as Record<string, unknown>;
    if (typeof pid !== 'number' || !Number.isInteger(pid) || pid < 0 || typeof name !== 'string') return [];
    return [{ pid, name, icon: typeof icon === 'string' ? icon : null }];
  });
}

function isSpeechChange(message: ChannelMessage): message is SpeechChange {
  if (typeof message !== 'object' || message === null) return false;
  const fields = message as Record<string, unknown>;
  return typeof fields['speaking'] === 'boolean' && typeof fields['tMs'] === 'number';
}
