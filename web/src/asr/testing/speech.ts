/** Speech and quiet as the local segmenter hears them: runs of [level (full scale 1), milliseconds]. */
export type LevelPattern = ReadonlyArray<readonly [number, number]>;

export const LOUD = 0.2;
export const QUIET = 0.001;
const FRAME_SAMPLES = 320;

/** 20 ms frames of 16 kHz audio following `pattern`; a square wave has the RMS of its amplitude. */
export function framesOf(pattern: LevelPattern): Int16Array[] {
  const frames: Int16Array[] = [];
  for (const [level, ms] of pattern) {
    const amplitude = Math.round(level * 32767);
    for (let t = 0; t < ms; t += 20) frames.push(Int16Array.from({ length: FRAME_SAMPLES }, (_, i) => (i % 2 === 0 ? amplitude : -amplitude)));
  }
  return frames;
}

/** One spoken segment: [0, 600] ms, ended by the quiet that follows (1300 ms of audio in all). */
export const ONE_SEGMENT: LevelPattern = [
  [QUIET, 200],
  [LOUD, 400],
  [QUIET, 700],
];
