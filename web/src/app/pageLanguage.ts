import { getLanguage, subscribeLanguage } from '../state/texts';

/** The document root as far as its language goes. */
export type LanguageRoot = Pick<Element, 'setAttribute'>;

/** Keeps the document's `lang` on the interface language: screen readers and hyphenation follow it. */
export function followLanguage(root: LanguageRoot): () => void {
  root.setAttribute('lang', getLanguage());
  return subscribeLanguage((language) => root.setAttribute('lang', language));
}
