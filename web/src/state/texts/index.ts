import { formatDurationWith } from './duration';
import { enUS } from './en-US';
import { fillParams, lookupText, type TextParams } from './lookup';
import { getLanguage, type Language } from './language';
import type { Dictionary, FullDictionary, TextKey } from './types';
import { zhCN } from './zh-CN';

export type { TextKey } from './types';
export type { TextParams } from './lookup';
export {
  DEFAULT_LANGUAGE,
  getLanguage,
  isLanguage,
  LANGUAGE_NAMES,
  LANGUAGES,
  languageFromQuery,
  languageStore,
  setLanguage,
  subscribeLanguage,
  type Language,
} from './language';

const fallback: FullDictionary = zhCN;
const dictionaries: Readonly<Record<Language, Dictionary>> = { 'zh-CN': zhCN, 'en-US': enUS };

/**
 * The text of `key` in `dictionary`, else in the default language, else the key
 * itself, with `params` filled in.
 */
export function translate(dictionary: Dictionary, key: TextKey, params?: TextParams): string {
  return fillParams(lookupText(dictionary, key) ?? lookupText(fallback, key) ?? key, params);
}

/** The text of `key` in the active language. */
export function t(key: TextKey, params?: TextParams): string {
  return translate(dictionaries[getLanguage()], key, params);
}

/**
 * The text of `key` in the default language whatever the interface language: for
 * names stored on disk (folder names), which must not change with a language switch.
 */
export function tStored(key: TextKey, params?: TextParams): string {
  return translate(fallback, key, params);
}

/** A duration in milliseconds as a short text in the active language. */
export function formatDuration(ms: number): string {
  return formatDurationWith(t, ms);
}
