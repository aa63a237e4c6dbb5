import { createStore } from 'zustand/vanilla';

export const LANGUAGES = ['zh-CN', 'en-US'] as const;
export type Language = (typeof LANGUAGES)[number];
export const DEFAULT_LANGUAGE: Language = 'zh-CN';

/** Each language named in itself, so a reader can find their own in any interface language. */
export const LANGUAGE_NAMES: Readonly<Record<Language, string>> = { 'zh-CN': '中文', 'en-US': 'English' };

/** The active language; views subscribe so a switch redraws them. */
export const languageStore = createStore<{ language: Language }>(() => ({ language: DEFAULT_LANGUAGE }));

export function isLanguage(value: unknown): value is Language {
  return typeof value === 'string' && (LANGUAGES as readonly string[]).includes(value);
}

export function getLanguage(): Language {
  return languageStore.getState().language;
}

/**
 * Switches the interface language. Unknown languages and the current one change
 * nothing, so subscribers redraw only on a real switch.
 */
export function setLanguage(language: string): void {
  if (!isLanguage(language) || language === getLanguage()) return;
  languageStore.setState({ language });
}

/** Calls `listener` with the new language after every switch; returns the remover. */
export function subscribeLanguage(listener: (language: Language) => void): () => void {
  return languageStore.subscribe((state, previous) => {
    if (state.language !== previous.language) listener(state.language);
  });
}

/** The language asked for by "?lang=" in a page address, else the default. */
export function languageFromQuery(search: string): Language {
  const asked = new URLSearchParams(search).get('lang');
  return isLanguage(asked) ? asked : DEFAULT_LANGUAGE;
}
