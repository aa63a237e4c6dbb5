import type { HintStorage } from '../bootHint';
import type { MainPage } from '../startMain';

// The page's background per theme, as the style sheets resolve it.
const BACKGROUNDS: Readonly<Record<string, string>> = { 'graphite-dark': 'rgb(27, 29, 33)', 'graphite-light': 'rgb(244, 245, 247)' };

/** A page as the main window's wiring sees it: a document root and local storage in memory. */
export function fakePage(stored: Record<string, string> = {}, overrides: Partial<MainPage> = {}) {
  const attributes = new Map<string, string>();
  const items = new Map(Object.entries(stored));
  const storage: HintStorage = {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
  };
  const page: MainPage = {
    root: {
      setAttribute: (name, value) => void attributes.set(name, value),
      removeAttribute: (name) => void attributes.delete(name),
    },
    storage,
    systemReducesMotion: false,
    background: () => BACKGROUNDS[attributes.get('data-theme') ?? ''] ?? 'rgba(0, 0, 0, 0)',
    now: () => new Date(2025, 2, 4, 9, 0),
    closeWindow: () => undefined,
    ...overrides,
  };
  return { page, attributes, items };
}
