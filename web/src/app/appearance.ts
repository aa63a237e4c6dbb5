import type { ReduceMotion } from '../state/settings';

/** Whether motion is reduced, given the setting and the system's preference. */
export function reducesMotion(setting: ReduceMotion, systemPrefersReduced: boolean): boolean {
  return setting === 'on' || (setting === 'system' && systemPrefersReduced);
}

const RGB = /^rgba?\(\s*(\d+(?:\.\d+)?)[\s,]+(\d+(?:\.\d+)?)[\s,]+(\d+(?:\.\d+)?)(?:\s*[,/]\s*(\d*(?:\.\d+)?)%?)?\s*\)$/i;
const HEX = /^#[0-9a-f]{6}$/i;

/**
 * A computed CSS colour ("rgb(27, 29, 33)") as "#rrggbb", the form the window
 * takes; null for a see-through or unreadable one, which a window cannot show.
 */
export function opaqueHexColor(css: string): string | null {
  const text = css.trim();
  if (HEX.test(text)) return text.toLowerCase();
  const match = RGB.exec(text);
  if (match === null) return null;
  const [, red, green, blue, alpha] = match;
  if (alpha !== undefined && alpha !== '' && Number(alpha) === 0) return null;
  const channel = (value: string | undefined) =>
    Math.min(255, Math.round(Number(value)))
      .toString(16)
      .padStart(2, '0');
  return `#${channel(red)}${channel(green)}${channel(blue)}`;
}
