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

// Names that end up on disk (folder names) are always the default language's text, so
// they do not change with a language switch. Read from the table's type, a name
// missing from it fails the type check instead of naming a folder after its key.
const STORED_NAMES = {
  'mediaImport.folder': zhCN.mediaImport.folder,
  'knowledge.recent': zhCN.knowledge.recent,
} as const satisfies Partial<Record<TextKey, string>>;

export type StoredNameKey = keyof typeof STORED_NAMES;

/** A name stored on disk, the same in every interface language. */
export function tStored(key: StoredNameKey): string {
  return STORED_NAMES[key];
}

/** A duration in milliseconds as a short text in the active language. */
export function formatDuration(ms: number): string {
  return formatDurationWith(t, ms);
}
