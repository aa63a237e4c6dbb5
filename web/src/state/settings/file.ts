import { parseStoredJson } from '../../base/storedJson';
import { isObject, type Raw } from './fields';

export type StoredText = { readonly kind: 'missing' } | { readonly kind: 'corrupt' } | { readonly kind: 'record'; readonly record: Raw; readonly schema: number };

const BYTE_ORDER_MARK = '\uFEFF';

/**
 * Reads the settings file's text: no file, an unusable one, or a record with its
 * schema. A file nested too deep to work with is as unusable as one that is not JSON.
 */
export function parseSettingsText(text: string | null): StoredText {
  if (text === null) return { kind: 'missing' };
  const body = text.startsWith(BYTE_ORDER_MARK) ? text.slice(BYTE_ORDER_MARK.length) : text;
  const parsed = parseStoredJson(body);
  if (!parsed.ok) return { kind: 'corrupt' };
  const { value } = parsed;
  if (!isObject(value)) return { kind: 'corrupt' };
  const { schema } = value;
  if (schema === undefined) return { kind: 'record', record: value, schema: 1 };
  if (typeof schema !== 'number' || !Number.isInteger(schema) || schema < 1) return { kind: 'corrupt' };
  return { kind: 'record', record: value, schema };
}

/** The settings file's text: two-space indentation and one final newline, easy to read and diff. */
export function serializeSettings(record: Raw): string {
  return `${JSON.stringify(record, null, 2)}\n`;
}

/** Local time as YYYYMMDD-HHMMSS, the stamp in a corrupt file's backup name. */
export function backupStamp(date: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  const day = `${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}`;
  return `${day}-${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
}
