import { setLanguage, type Language } from '../texts';
import type { Settings } from './schema';

/** What the first paint and the settings agree on: colours and motion. */
export type Appearance = Pick<Settings, 'theme' | 'reduceMotion'>;

/** The document root as far as appearance goes. */
export type AppearanceRoot = Pick<Element, 'setAttribute' | 'removeAttribute'>;

/** The part of a document that settings change. */
export interface EffectTarget {
  readonly documentElement: AppearanceRoot;
}

/** The style sheets select on these attributes; without `data-reduce-motion` they follow the system. */
export function applyAppearance(root: AppearanceRoot, appearance: Appearance): void {
  root.setAttribute('data-theme', appearance.theme);
  if (appearance.reduceMotion === 'system') root.removeAttribute('data-reduce-motion');
  else root.setAttribute('data-reduce-motion', appearance.reduceMotion === 'on' ? 'true' : 'false');
}

/**
 * Makes the page follow a settings record: theme and motion, and the interface
 * language. `language` overrides the record's for a page opened in a fixed language.
 */
export function applySettingsEffects(settings: Settings, target: EffectTarget | null, language: Language = settings.language): void {
  if (target !== null) applyAppearance(target.documentElement, settings);
  setLanguage(language);
}
