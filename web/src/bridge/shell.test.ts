import { describe, expect, it } from 'vitest';
import { createPlatform } from './platform';
import { createShell, validBuild, type PageWindow } from './shell';
import { fakeHost, refuse, settle, unknownCommand, type Answer } from './testing/fakeHost';

describe('validBuild', () => {
  it.each([
    ['58d4d10', '58d4d10'],
    ['58d4d10.dirty', '58d4d10.dirty'],
    ['0123456789abcdef0123456789abcdef01234567', '0123456789abcdef0123456789abcdef01234567'],
    ['0123456789abcdef0123456789abcdef012345678', null],
    ['58d4d1', null],
    ['58D4D10', null],
    ['58d4d10.clean', null],
    ['58d4d10.dirty.dirty', null],
    ['', null],
    [undefined, null],
    [1234567, null],
  ])('%j -> %j', (build, expected) => {
    expect(validBuild(build)).toBe(expected);
  });
});

function fakePage() {
  const listeners = new Map<string, Set<() => void>>();
  let hidden = false;
  const page: PageWindow = {
    addEventListener: (type, listener) => {
      const set = listeners.get(type) ?? new Set();
      set.add(listener);
      listeners.set(type, set);
    },
    removeEventListener: (type, listener) => void listeners.get(type)?.delete(listener),
    hidden: () => hidden,
  };
  return {
    page,
    setHidden: (value: boolean, via: 'resize' | 'visibilitychange') => {
      hidden = value;
      for (const listener of [...(listeners.get(via) ?? [])]) listener();
    },
    count: () => [...listeners.values()].reduce((sum, set) => sum + set.size, 0),
  };
}

describe('shell record', () => {
  it('watches whether the main window is away, from the page and the host', async () => {
    const host = fakeHost();
    const { page, setHidden, count } = fakePage();
    const shell = createShell(host, createPlatform(host, { window: 'main' }), { dev: false, build: null, page });
    const seen: boolean[] = [];
    const stop = shell.watchWindowAway!((away) => seen.push(away));
    await settle();
    setHidden(true, 'visibilitychange');
    setHidden(false, 'resize');
    host.emit('vorn:main-visible', false);
    host.emit('vorn:main-visible', true);
    setHidden(false, 'resize');
    stop();
    setHidden(true, 'resize');
    host.emit('vorn:main-visible', false);
    expect(seen).toEqual([false, true, false, true, false]);
    expect(count()).toBe(0);
  });

  it('offers the window watcher and memory only in the main window', () => {
    const host = fakeHost();
    const { page } = fakePage();
    const floating = createShell(host, createPlatform(host, { window: 'floating' }), { dev: false, build: null, page });
    expect(floating.watchWindowAway).toBeUndefined();
    expect(floating.appMemoryMb).toBeUndefined();
  });

  it('opens the folder picker at the given folder', async () => {
    const host = fakeHost({ shell_pick_folder: () => '/picked' });
    const { page } = fakePage();
    const shell = createShell(host, createPlatform(host, { window: 'floating' }), { dev: false, build: null, page });
    await expect(shell.pickFolder('/start')).resolves.toBe('/picked');
    expect(host.calls.at(-1)).toEqual({ command: 'shell_pick_folder', args: { title: null, start: '/start' } });
  });
});

describe('window background', () => {
  it.each<{ name: string; answer: Answer; logs: unknown[] }>([
    { name: 'a host that paints it', answer: () => null, logs: [] },
    { name: 'a host without the facility, quietly', answer: () => unknownCommand('shell_set_background'), logs: [] },
    {
      name: 'a host that fails to, in the log',
      answer: () => refuse('window.main_missing'),
      logs: [{ level: 'warn', message: 'window.background_failed window.main_missing' }],
    },
  ])('is painted by $name and never fails', async ({ answer, logs }) => {
    const host = fakeHost({ shell_set_background: answer });
    const { page } = fakePage();
    const shell = createShell(host, createPlatform(host, { window: 'main' }), { dev: false, build: null, page });
    await expect(shell.setBackground('main', '#1b1d21')).resolves.toBeUndefined();
    await settle();
    expect(host.calls.find((call) => call.command === 'shell_set_background')?.args).toEqual({ window: 'main', color: '#1b1d21' });
    expect(host.calls.filter((call) => call.command === 'log_write').map((call) => call.args)).toEqual(logs);
  });
});
