import { isObject, type Raw } from './fields';
import { DEFAULT_SETTINGS, MAP_FIELDS } from './schema';

// Keys this version does not know (written by a newer one) are remembered at load
// and written back on save, so going back and forth between versions loses nothing.
// Keys that look like credentials are dropped: secrets belong in the system's
// credential store, never in a plain file.

const CREDENTIAL_PARTS = /token|secret|passw|credential/i;
const CREDENTIAL_END = /key$/i;

export function isCredentialKey(key: string): boolean {
  return CREDENTIAL_PARTS.test(key) || CREDENTIAL_END.test(key);
}

/** Keys that are never carried along: credentials, and one that would rewrite an object's prototype. */
function isDroppedKey(key: string): boolean {
  return key === '__proto__' || isCredentialKey(key);
}

export type Extras = Readonly<Record<string, unknown>>;

/** The parts of a stored record that the defaults lack, recursively inside shared sections. */
export function extraKeys(stored: Raw, shape: Raw = DEFAULT_SETTINGS as unknown as Raw, path = ''): Extras {
  const extras: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(stored)) {
    if (isDroppedKey(key)) continue;
    const known = shape[key];
    const keyPath = path === '' ? key : `${path}.${key}`;
    if (!Object.hasOwn(shape, key)) {
      extras[key] = withoutCredentials(value);
    } else if (isObject(known) && isObject(value) && !MAP_FIELDS.has(keyPath)) {
      const inner = extraKeys(value, known, keyPath);
      if (Object.keys(inner).length > 0) extras[key] = inner;
    }
  }
  return extras;
}

function withoutCredentials(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(withoutCredentials);
  if (!isObject(value)) return value;
  const kept: Record<string, unknown> = {};
  for (const [key, inner] of Object.entries(value)) {
    if (!isDroppedKey(key)) kept[key] = withoutCredentials(inner);
  }
  return kept;
}

/** The record with the remembered extras added back; the record's own values win. */
export function withExtras(record: object, extras: Extras): Record<string, unknown> {
  const merged: Record<string, unknown> = { ...(record as Raw) };
  for (const [key, extra] of Object.entries(extras)) {
    const own = merged[key];
    if (!Object.hasOwn(merged, key)) merged[key] = extra;
    else if (isObject(own) && isObject(extra)) merged[key] = withExtras(own, extra);
  }
  return merged;
}

/**
 * Deep-merges a patch into settings: objects key by key, any other value (lists
 * too) replaces. An undefined value in the patch changes nothing.
 */
export function applyPatch(base: unknown, patch: unknown): unknown {
  if (!isObject(base) || !isObject(patch)) return patch;
  const merged: Record<string, unknown> = { ...base };
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined || key === '__proto__') continue;
    const current = merged[key];
    merged[key] = isObject(current) && isObject(value) ? applyPatch(current, value) : value;
  }
  return merged;
}
