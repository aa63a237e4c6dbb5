// Hotkeys are stored as accelerator strings: "Ctrl", "Alt", "Shift" in that order,
// joined by "+", before one key. Without Ctrl or Alt only a function key is allowed,
// because a plain or shifted letter would be taken from every other program.

const MODIFIERS = ['Ctrl', 'Alt', 'Shift'] as const;
export type Modifier = (typeof MODIFIERS)[number];

const NAMED_KEYS = new Set(['Space', 'Up', 'Down', 'Left', 'Right']);
const LETTER_OR_DIGIT = /^[A-Z0-9]$/;
const FUNCTION_KEY = /^F([1-9]|1[0-9]|2[0-4])$/;

export function isAcceleratorKey(key: string): boolean {
  return LETTER_OR_DIGIT.test(key) || FUNCTION_KEY.test(key) || NAMED_KEYS.has(key);
}

export function isAccelerator(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  const parts = value.split('+');
  const key = parts.pop() ?? '';
  let previous = -1;
  for (const part of parts) {
    const index = MODIFIERS.indexOf(part as Modifier);
    // Each modifier once, in the fixed order, so one combination has one spelling.
    if (index <= previous) return false;
    previous = index;
  }
  if (!isAcceleratorKey(key)) return false;
  return parts.includes('Ctrl') || parts.includes('Alt') || FUNCTION_KEY.test(key);
}

export interface KeyCombination {
  readonly ctrl: boolean;
  readonly alt: boolean;
  readonly shift: boolean;
  /** "A"–"Z", "0"–"9", "F1"–"F24", "Space", "Up", "Down", "Left" or "Right". */
  readonly key: string;
}

/** The accelerator of a combination, or null when it cannot be one. */
export function toAccelerator(combination: KeyCombination): string | null {
  const parts: string[] = [];
  if (combination.ctrl) parts.push('Ctrl');
  if (combination.alt) parts.push('Alt');
  if (combination.shift) parts.push('Shift');
  parts.push(combination.key);
  const accelerator = parts.join('+');
  return isAccelerator(accelerator) ? accelerator : null;
}
