import { createStore } from 'zustand/vanilla';
import { enUS } from './en-US';
import type { Dictionary, FullDictionary, TextKey } from './types';
import { zhCN } from './zh-CN';

export type { TextKey } from './types';

export const LANGUAGES = ['zh-CN', 'en-US'] as const;
export type Language = (typeof LANGUAGES)[number];
export const DEFAULT_LANGUAGE: Language = 'zh-CN';

const fallback: FullDictionary = zhCN;
const dictionaries: Readonly<Record<Language, Dictionary>> = { 'zh-CN': zhCN, 'en-US': enUS };

/** The active language; views subscribe so a switch redraws them. */
export const languageStore = createStore<{ language: Language }>(() => ({ language: DEFAULT_LANGUAGE }));

export function isLanguage(value: unknown): value is Language {
  return typeof value === 'string' && (LANGUAGES as readonly string[]).includes(value);
}

export function setLanguage(language: Language): void {
  languageStore.setState({ language });
}

/** The language asked for by "?lang=" in a page address, else the default. */
export function languageFromQuery(search: string): Language {
  const asked = new URLSearchParams(search).get('lang');
  return isLanguage(asked) ? asked : DEFAULT_LANGUAGE;
}

function lookup(dictionary: Dictionary, key: string): string | undefined {
  let node: unknown = dictionary;
  for (const part of key.split('.')) {
    if (typeof node !== 'object' || node === null) return undefined;
    node = (node as Record<string, unknown>)[part];
  }
  return typeof node === 'string' ? node : undefined;
}

/** The text of `key` in `dictionary`, else in the default language, else the key itself. */
export function translate(dictionary: Dictionary, key: TextKey): string {
  return lookup(dictionary, key) ?? lookup(fallback, key) ?? key;
}

/** The text of `key` in the active language. */
export function t(key: TextKey): string {
  return translate(dictionaries[languageStore.getState().language], key);
}
