// 16-bit little-endian PCM as it crosses the bridge. The host sends raw bytes;
// an odd trailing byte (a torn sample) is dropped rather than misread.

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/** The 16-bit samples in `bytes` from `offset` on; `offset` must be even. */
export function pcmSamples(bytes: ArrayBuffer, offset = 0): Int16Array {
  const count = Math.max(0, Math.floor((bytes.byteLength - offset) / 2));
  if (LITTLE_ENDIAN) return new Int16Array(bytes, offset, count);
  const view = new DataView(bytes, offset);
  const samples = new Int16Array(count);
  for (let i = 0; i < count; i += 1) samples[i] = view.getInt16(i * 2, true);
  return samples;
}

/** Synthesised speech: a sample rate and mono 16-bit samples. */
export interface SpeechAudio {
  readonly sampleRate: number;
  readonly samples: Int16Array;
}

const RATE_BYTES = 4;

/** Reads an audio block: a 32-bit little-endian sample rate, then the samples. */
export function decodeAudioBlock(bytes: ArrayBuffer): SpeechAudio {
  if (bytes.byteLength < RATE_BYTES) throw new Error('ear.bad_audio');
  const sampleRate = new DataView(bytes).getUint32(0, true);
  return { sampleRate, samples: pcmSamples(bytes, RATE_BYTES) };
}

export function encodeAudioBlock(audio: SpeechAudio): ArrayBuffer {
  const bytes = new ArrayBuffer(RATE_BYTES + audio.samples.length * 2);
  const view = new DataView(bytes);
  view.setUint32(0, audio.sampleRate, true);
  audio.samples.forEach((sample, i) => view.setInt16(RATE_BYTES + i * 2, sample, true));
  return bytes;
}
