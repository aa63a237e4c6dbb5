import { useStore } from 'zustand';
import { languageStore, type Language } from '../state/texts';

/** Redraws the calling view when the language changes. */
export function useLanguage(): Language {
  return useStore(languageStore, (state) => state.language);
}
