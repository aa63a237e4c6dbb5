import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createPlatform } from '../bridge/platform';
import { deferred, fakeHost, refuse, settle, type Answer } from '../bridge/testing/fakeHost';
import { createHotkeyStore, type Accelerators } from '../state/stores/hotkeys';
import { createSessionLink } from '../state/stores/session';
import type { ToastInput } from '../state/stores/toasts';
import { setLanguage } from '../state/texts';
import { hotkeyMap, startHotkeys } from './hotkeys';

beforeEach(() => {
  setLanguage('en-US');
});

const DEFAULTS: Accelerators = { toggle: 'Ctrl+Alt+K', mark: 'Ctrl+Alt+M', floating: 'Ctrl+Alt+H' };

function wired(hotkeysSet: Answer = () => [], accelerators: Accelerators = DEFAULTS) {
  const host = fakeHost({ hotkeys_set: hotkeysSet });
  const platform = createPlatform(host, { window: 'main' });
  const store = createHotkeyStore();
  const session = createSessionLink();
  const toasts: ToastInput[] = [];
  let current = accelerators;
  const listeners = new Set<() => void>();
  const stop = startHotkeys({
    platform,
    store,
    session,
    notify: (toast) => toasts.push(toast),
    accelerators: {
      get: () => current,
      subscribe: (listener) => {
        listeners.add(listener);
        return () => void listeners.delete(listener);
      },
    },
  });
  const setAccelerators = (next: Accelerators) => {
    current = next;
    listeners.forEach((listener) => listener());
  };
  const maps = () => host.calls.filter((call) => call.command === 'hotkeys_set').map((call) => call.args['map']);
  const logs = () => host.calls.filter((call) => call.command === 'log_write').map((call) => call.args);
  return { host, store, session, toasts, stop, setAccelerators, maps, logs };
}

describe('hotkeyMap', () => {
  it.each([
    [DEFAULTS, false, [['toggle', 'Ctrl+Alt+K'], ['mark', 'Ctrl+Alt+M'], ['floating', 'Ctrl+Alt+H']]],
    [{ ...DEFAULTS, mark: null }, false, [['toggle', 'Ctrl+Alt+K'], ['floating', 'Ctrl+Alt+H']]],
    [{ toggle: null, mark: null, floating: null }, false, []],
    [DEFAULTS, true, []],
  ] as const)('%j suspended %s', (accelerators, suspended, expected) => {
    expect(hotkeyMap(accelerators, suspended)).toEqual(expected);
  });
});

describe('hotkey wiring', () => {
  it('registers the map and sends it again only when its text changes', async () => {
    const { maps, setAccelerators } = wired();
    await settle();
    setAccelerators({ ...DEFAULTS });
    setAccelerators({ ...DEFAULTS, mark: null });
    await settle();
    expect(maps()).toEqual([hotkeyMap(DEFAULTS, false), hotkeyMap({ ...DEFAULTS, mark: null }, false)]);
  });

  it('shows a conflict for each name the host could not register and keeps the list', async () => {
    const { store, toasts } = wired(() => ['mark', 'floating']);
    await settle();
    expect(store.getState().failed).toEqual(['mark', 'floating']);
    expect(toasts).toEqual([
      { message: 'The hotkey Ctrl+Alt+M for "Mark this moment" is already used by another program', kind: 'error' },
      { message: 'The hotkey Ctrl+Alt+H for "Show or hide the captions window" is already used by another program', kind: 'error' },
    ]);
  });

  it('on a refused call logs, marks every name failed and says hotkeys are unavailable', async () => {
    const { store, toasts, logs } = wired(() => refuse('hotkeys.unavailable: wayland'));
    await settle();
    expect(store.getState().failed).toEqual(['toggle', 'mark', 'floating']);
    expect(toasts).toEqual([{ message: "Global hotkeys aren't available on this system", kind: 'error' }]);
    expect(logs()).toEqual([{ level: 'warn', message: 'hotkeys.register_failed hotkeys.unavailable: wayland' }]);
  });

  it.each([
    { name: 'some hotkeys switched off', accelerators: { ...DEFAULTS, mark: null }, suspend: false },
    { name: 'registration suspended', accelerators: DEFAULTS, suspend: true },
  ])('on a refused call with $name still marks every hotkey failed', async ({ accelerators, suspend }) => {
    let calls = 0;
    const { store, toasts, logs } = wired(() => (++calls === 1 && suspend ? [] : refuse('hotkeys.unavailable')), accelerators);
    await settle();
    if (suspend) store.setState({ suspended: true });
    await settle();
    expect(store.getState().failed).toEqual(['toggle', 'mark', 'floating']);
    expect(toasts).toEqual([{ message: "Global hotkeys aren't available on this system", kind: 'error' }]);
    expect(logs()).toEqual([{ level: 'warn', message: 'hotkeys.register_failed hotkeys.unavailable' }]);
  });

  it('counts only the answer to the newest registration', async () => {
    const first = deferred<string[]>();
    let calls = 0;
    const { store, toasts, setAccelerators } = wired(() => (++calls === 1 ? first.promise : []));
    await settle();
    setAccelerators({ ...DEFAULTS, toggle: 'Ctrl+Alt+J' });
    await settle();
    first.resolve(['toggle']);
    await settle();
    expect(store.getState().failed).toEqual([]);
    expect(toasts).toEqual([]);
  });

  it('registers nothing while suspended and ignores triggers meanwhile', async () => {
    const { host, store, session, maps } = wired();
    const toggle = vi.fn();
    session.setState({ toggle });
    await settle();
    store.setState({ suspended: true });
    await settle();
    host.emit('vorn:hotkey', 'toggle');
    store.setState({ suspended: false });
    await settle();
    expect(maps()).toEqual([hotkeyMap(DEFAULTS, false), [], hotkeyMap(DEFAULTS, false)]);
    expect(toggle).not.toHaveBeenCalled();
  });

  it.each([
    ['toggle', ['toggle']],
    ['mark', ['mark']],
    ['floating', ['floating_toggle']],
    ['other', []],
  ])('the hotkey %s runs %j', async (name, expected) => {
    const { host, session } = wired();
    const ran: string[] = [];
    session.setState({ toggle: () => void ran.push('toggle'), mark: () => void ran.push('mark') });
    await settle();
    host.emit('vorn:hotkey', name);
    await settle();
    const floating = host.commands().filter((command) => command === 'floating_toggle');
    expect([...ran, ...floating]).toEqual(expected);
  });

  it('on teardown unregisters everything and logs a failure to do so', async () => {
    let calls = 0;
    const { stop, maps, logs, host } = wired(() => (++calls === 2 ? refuse('hotkeys.failed') : []));
    await settle();
    stop();
    await settle();
    expect(maps().at(-1)).toEqual([]);
    expect(logs()).toEqual([{ level: 'warn', message: 'hotkeys.unregister_failed hotkeys.failed' }]);
    host.emit('vorn:hotkey', 'floating');
    await settle();
    expect(host.commands()).not.toContain('floating_toggle');
  });
});
