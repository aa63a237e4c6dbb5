// Turns capture levels into a calm meter: a slowly decaying reference makes quiet and
// loud rooms both fill the bars, and near-silence shows as still.

const FLOOR = 0.05;
const REFERENCE_DECAY_MS = 4000;
const SILENT_LEVEL = 0.012;
const SILENT_SHARE = 0.08;

export interface MeterReference {
  readonly reference: number;
  readonly target: number;
}

export function nextMeter(previousReference: number, level: number, elapsedMs: number): MeterReference {
  const decayed = FLOOR + (previousReference - FLOOR) * Math.exp(-elapsedMs / REFERENCE_DECAY_MS);
  const reference = Math.max(level, FLOOR, decayed);
  if (level < SILENT_LEVEL || level < SILENT_SHARE * reference) return { reference, target: 0 };
  const headroom = Math.min(1, Math.max(0, (reference - FLOOR) / 0.2));
  return { reference, target: Math.min(1, Math.sqrt(level / reference)) * (0.8 + 0.2 * headroom) };
}

const RISE_MS = 45;
const FALL_MS = 220;

/** The shown value after `elapsedMs`, following the target. */
export function followTarget(shown: number, target: number, elapsedMs: number): number {
  const constant = target > shown ? RISE_MS : FALL_MS;
  return target + (shown - target) * Math.exp(-elapsedMs / constant);
}

export const BAR_PHASES_MS = [0, 180, 360, 90, 270] as const;
const WAVE_MS = 900;

export function barScale(value: number, timeMs: number, phaseMs: number, reducedMotion: boolean): number {
  const wave = reducedMotion ? 1 : 0.25 + (0.75 * (1 - Math.cos((2 * Math.PI * (timeMs - phaseMs)) / WAVE_MS))) / 2;
  return 0.22 + 0.78 * value * wave;
}
