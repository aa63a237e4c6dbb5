export type Theme = 'graphite-dark' | 'graphite-light';
export type ReduceMotion = 'system' | 'on' | 'off';

export const THEMES: readonly Theme[] = ['graphite-dark', 'graphite-light'];
export const REDUCE_MOTION: readonly ReduceMotion[] = ['system', 'on', 'off'];
export const DEFAULT_THEME: Theme = 'graphite-dark';

export interface Appearance {
  readonly theme: Theme;
  readonly reduceMotion: ReduceMotion;
}

/** The document root as far as appearance goes. */
export type AppearanceRoot = Pick<Element, 'setAttribute' | 'removeAttribute'>;

/** The style sheets select on these attributes; without `data-reduce-motion` they follow the system. */
export function applyAppearance(root: AppearanceRoot, appearance: Appearance): void {
  root.setAttribute('data-theme', appearance.theme);
  if (appearance.reduceMotion === 'system') root.removeAttribute('data-reduce-motion');
  else root.setAttribute('data-reduce-motion', appearance.reduceMotion === 'on' ? 'true' : 'false');
}

/** Whether motion is reduced, given the setting and the system's preference. */
export function reducesMotion(setting: ReduceMotion, systemPrefersReduced: boolean): boolean {
  return setting === 'on' || (setting === 'system' && systemPrefersReduced);
}

