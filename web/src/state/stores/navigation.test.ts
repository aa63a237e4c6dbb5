import { describe, expect, it } from 'vitest';
import { createNavigation, HISTORY_LIMIT, ROUTES, type Route } from './navigation';

type Step = ['go', Route] | ['back'] | ['forward'];

function run(steps: Step[]) {
  const { store } = createNavigation();
  for (const step of steps) {
    const state = store.getState();
    if (step[0] === 'go') state.go(step[1]);
    else if (step[0] === 'back') state.back();
    else state.forward();
  }
  const { route, history, index } = store.getState();
  return { route, history, index };
}

describe('navigation', () => {
  it.each<{ name: string; steps: Step[]; route: Route; history: Route[]; index: number }>([
    { name: 'starts on live', steps: [], route: 'live', history: ['live'], index: 0 },
    { name: 'going to the current route does nothing', steps: [['go', 'live']], route: 'live', history: ['live'], index: 0 },
    { name: 'go appends', steps: [['go', 'library'], ['go', 'settings']], route: 'settings', history: ['live', 'library', 'settings'], index: 2 },
    { name: 'back steps back', steps: [['go', 'library'], ['back']], route: 'live', history: ['live', 'library'], index: 0 },
    { name: 'back at the start stays', steps: [['back'], ['back']], route: 'live', history: ['live'], index: 0 },
    { name: 'forward after back', steps: [['go', 'library'], ['back'], ['forward']], route: 'library', history: ['live', 'library'], index: 1 },
    { name: 'forward at the end stays', steps: [['go', 'library'], ['forward']], route: 'library', history: ['live', 'library'], index: 1 },
    {
      name: 'go after back drops the forward history',
      steps: [['go', 'library'], ['go', 'settings'], ['back'], ['back'], ['go', 'ear']],
      route: 'ear',
      history: ['live', 'ear'],
      index: 1,
    },
    {
      name: 'going back to a route that is in history appends it again',
      steps: [['go', 'library'], ['go', 'live']],
      route: 'live',
      history: ['live', 'library', 'live'],
      index: 2,
    },
  ])('$name', ({ steps, route, history, index }) => {
    expect(run(steps)).toEqual({ route, history, index });
  });

  it(`keeps the last ${HISTORY_LIMIT} entries`, () => {
    const visited: Route[] = Array.from({ length: 60 }, (_, i) => (i % 3 === 0 ? 'library' : i % 3 === 1 ? 'settings' : 'ear'));
    const { history, index, route } = run(visited.map((target): Step => ['go', target]));
    expect(history).toEqual(['live', ...visited].slice(-HISTORY_LIMIT));
    expect(index).toBe(HISTORY_LIMIT - 1);
    expect(route).toBe('ear');
  });

  it('offers back steps to the handlers newest first; the first that takes it ends the step', () => {
    const navigation = createNavigation();
    const { store } = navigation;
    store.getState().go('library');
    const calls: string[] = [];
    let dialogOpen = true;
    navigation.addBackHandler(() => {
      calls.push('panel');
      return true;
    });
    const removeDialog = navigation.addBackHandler(() => {
      calls.push('dialog');
      const took = dialogOpen;
      dialogOpen = false;
      return took;
    });

    store.getState().back();
    expect(calls).toEqual(['dialog']);
    expect(store.getState().route).toBe('library');

    store.getState().back();
    expect(calls).toEqual(['dialog', 'dialog', 'panel']);
    expect(store.getState().route).toBe('library');

    removeDialog();
    store.getState().back();
    expect(calls.at(-1)).toBe('panel');
  });

  it('steps back once no handler takes the step', () => {
    const navigation = createNavigation();
    navigation.store.getState().go('settings');
    const remove = navigation.addBackHandler(() => false);
    navigation.store.getState().back();
    expect(navigation.store.getState().route).toBe('live');
    remove();
    remove();
  });

  it('knows every route', () => {
    expect(ROUTES).toEqual(['live', 'library', 'settings', 'account', 'ear', 'dev']);
  });
});
