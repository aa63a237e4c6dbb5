// Readers for single settings fields. Each takes whatever was stored and gives a
// valid value, falling back to the field's default; none of them throws.

export type Raw = Readonly<Record<string, unknown>>;

const EMPTY: Raw = Object.freeze({});

export function isObject(value: unknown): value is Raw {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A section of the stored record; anything that is not an object reads as empty. */
export function section(value: unknown): Raw {
  return isObject(value) ? value : EMPTY;
}

export function flag(value: unknown, fallback: boolean): boolean {
  return typeof value === 'boolean' ? value : fallback;
}

export function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return (allowed as readonly unknown[]).includes(value) ? (value as T) : fallback;
}

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** A number inside [min, max]; outside it the default, not the nearest bound. */
export function inRange(value: unknown, min: number, max: number, fallback: number): number {
  return isFiniteNumber(value) && value >= min && value <= max ? value : fallback;
}

/** null, or a string with at least one character (ids and paths are kept verbatim). */
export function nullableText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/** The trimmed string when it has `min` to `max` characters, else the default. */
export function trimmedText<T extends string | null>(value: unknown, min: number, max: number, fallback: T): string | T {
  if (typeof value !== 'string') return fallback;
  const trimmed = value.trim();
  return trimmed.length >= min && trimmed.length <= max ? trimmed : fallback;
}

/** The trimmed string cut to `max` characters; a non-string is empty. */
export function cutText(value: unknown, max: number): string {
  return typeof value === 'string' ? value.trim().slice(0, max) : '';
}

/** The candidate nearest to `value`; on a tie the earlier candidate wins. */
export function snap(value: number, candidates: readonly number[]): number {
  let best = value;
  let bestDistance = Infinity;
  for (const candidate of candidates) {
    const distance = Math.abs(candidate - value);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}
