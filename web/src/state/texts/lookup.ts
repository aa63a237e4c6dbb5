import type { Dictionary } from './types';

/** Values for the "{name}" and "{name|one|many}" placeholders of a text. */
export type TextParams = Readonly<Record<string, string | number>>;

const PLURAL = /\{(\w+)\|([^{}|]*)\|([^{}|]*)\}/g;
const PLACEHOLDER = /\{(\w+)\}/g;

/** The text at a dotted key; a key that ends on a group is as missing as an unknown one. */
export function lookupText(dictionary: Dictionary, key: string): string | undefined {
  let node: unknown = dictionary;
  for (const part of key.split('.')) {
    if (typeof node !== 'object' || node === null || !Object.hasOwn(node, part)) return undefined;
    node = (node as Record<string, unknown>)[part];
  }
  return typeof node === 'string' ? node : undefined;
}

/**
 * Fills placeholders in two passes: plural forms first (singular only for exactly 1),
 * then plain names. A placeholder without a parameter is left as written, so a
 * missing value shows up in the interface instead of vanishing silently.
 */
export function fillParams(text: string, params?: TextParams): string {
  if (params === undefined) return text;
  const withPlurals = text.replace(PLURAL, (whole, name: string, one: string, many: string) => {
    if (!Object.hasOwn(params, name)) return whole;
    return Number(params[name]) === 1 ? one : many;
  });
  return withPlurals.replace(PLACEHOLDER, (whole, name: string) =>
    Object.hasOwn(params, name) ? String(params[name]) : whole,
  );
}
