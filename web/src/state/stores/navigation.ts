import { createStore, type StoreApi } from 'zustand/vanilla';

export const ROUTES = ['live', 'library', 'settings', 'account', 'ear', 'dev'] as const;
export type Route = (typeof ROUTES)[number];

export const HISTORY_LIMIT = 50;

export function isRoute(value: unknown): value is Route {
  return typeof value === 'string' && (ROUTES as readonly string[]).includes(value);
}

export interface NavigationState {
  readonly route: Route;
  readonly history: readonly Route[];
  readonly index: number;
  readonly go: (route: Route) => void;
  readonly back: () => void;
  readonly forward: () => void;
}

/** Takes a back step for itself (closes its dialog or panel) and says so by returning true. */
export type BackHandler = () => boolean;

export interface Navigation {
  readonly store: StoreApi<NavigationState>;
  /** Offers back steps to `handler` before they change the route; newest first. Gives the remover. */
  addBackHandler(handler: BackHandler): () => void;
}

export function createNavigation(): Navigation {
  const backHandlers: BackHandler[] = [];

  const store = createStore<NavigationState>((set, get) => ({
    route: 'live',
    history: ['live'],
    index: 0,
    go(route) {
      const { route: current, history, index } = get();
      if (route === current) return;
      // A new step forgets the steps ahead of it, as in a browser.
      const next = [...history.slice(0, index + 1), route].slice(-HISTORY_LIMIT);
      set({ route, history: next, index: Math.min(index + 1, HISTORY_LIMIT - 1) });
    },
    back() {
      for (const handler of [...backHandlers].reverse()) {
        if (handler()) return;
      }
      const { history, index } = get();
      const route = history[index - 1];
      if (route !== undefined) set({ route, index: index - 1 });
    },
    forward() {
      const { history, index } = get();
      const route = history[index + 1];
      if (route !== undefined) set({ route, index: index + 1 });
    },
  }));

  return {
    store,
    addBackHandler(handler) {
      const entry: BackHandler = () => handler();
      backHandlers.push(entry);
      return () => {
        const at = backHandlers.indexOf(entry);
        if (at >= 0) backHandlers.splice(at, 1);
      };
    },
  };
}
