import { setLanguage, type Language } from '../texts';
import type { Settings } from './schema';

/** The part of a document that settings change. */
export interface EffectTarget {
  readonly documentElement: Pick<Element, 'setAttribute' | 'removeAttribute'>;
}

/**
 * Makes the page follow a settings record: theme and motion through attributes the
 * style sheets select on, and the interface language. `language` overrides the
 * record's for a page opened in a fixed language.
 */
export function applySettingsEffects(settings: Settings, target: EffectTarget | null, language: Language = settings.language): void {
  if (target !== null) {
    const root = target.documentElement;
    root.setAttribute('data-theme', settings.theme);
    // Without the attribute the style sheets follow the system's preference.
    if (settings.reduceMotion === 'system') root.removeAttribute('data-reduce-motion');
    else root.setAttribute('data-reduce-motion', settings.reduceMotion === 'on' ? 'true' : 'false');
  }
  setLanguage(language);
}
