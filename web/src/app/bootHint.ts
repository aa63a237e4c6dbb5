import { parseStoredJson } from '../base/storedJson';
import { DEFAULT_SETTINGS, nullableText, oneOf, REDUCE_MOTION_CHOICES, THEMES, type Appearance } from '../state/settings';

// The main window remembers the theme in local storage so that the very first
// paint, long before the settings file has been read, already has the right colours.

export const BOOT_HINT_KEY = 'vorn.boot';

export interface BootHint extends Appearance {
  /** The local day (YYYY-MM-DD) the splash was last shown. */
  readonly splashDay: string | null;
  /** The application version the splash was last shown for. */
  readonly splashVersion: string | null;
}

export type HintStorage = Pick<Storage, 'getItem' | 'setItem'>;

const DEFAULT_HINT: BootHint = {
  theme: DEFAULT_SETTINGS.theme,
  reduceMotion: DEFAULT_SETTINGS.reduceMotion,
  splashDay: null,
  splashVersion: null,
};

function readItem(storage: HintStorage): string | null {
  try {
    return storage.getItem(BOOT_HINT_KEY);
  } catch {
    // A blocked storage costs only the first paint's colours.
    return null;
  }
}

/** The stored hint; anything missing or malformed reads as the default. */
export function readBootHint(storage: HintStorage): BootHint {
  const parsed = parseStoredJson(readItem(storage) ?? 'null');
  if (!parsed.ok || typeof parsed.value !== 'object' || parsed.value === null) return DEFAULT_HINT;
  const fields = parsed.value as Record<string, unknown>;
  return {
    theme: oneOf(fields['theme'], THEMES, DEFAULT_HINT.theme),
    reduceMotion: oneOf(fields['reduceMotion'], REDUCE_MOTION_CHOICES, DEFAULT_HINT.reduceMotion),
    splashDay: nullableText(fields['splashDay']),
    splashVersion: nullableText(fields['splashVersion']),
  };
}

export function writeBootHint(storage: HintStorage, hint: BootHint): void {
  try {
    storage.setItem(BOOT_HINT_KEY, JSON.stringify(hint));
  } catch {
    // A full or blocked storage costs only the first paint's colours.
  }
}

/** Brings the hint in line with loaded settings; writes only when something differs. */
export function syncBootHint(storage: HintStorage, appearance: Appearance): void {
  const hint = readBootHint(storage);
  if (hint.theme === appearance.theme && hint.reduceMotion === appearance.reduceMotion) return;
  writeBootHint(storage, { ...hint, theme: appearance.theme, reduceMotion: appearance.reduceMotion });
}

/** The local calendar day of `date` as YYYY-MM-DD. */
export function localDay(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/**
 * The splash greets the first start of each day. It never shows when motion is
 * reduced, since it is nothing but an animation.
 */
export function shouldShowSplash(hint: BootHint, today: string, motionReduced: boolean): boolean {
  return !motionReduced && hint.splashDay !== today;
}

/** Remembers that the splash was shown today, for this version. */
export function recordSplash(storage: HintStorage, today: string, version: string | null): void {
  const hint = readBootHint(storage);
  writeBootHint(storage, { ...hint, splashDay: today, splashVersion: version ?? hint.splashVersion });
}
