import { describe, expect, it, vi } from 'vitest';
import { createPlatform } from './platform';
import { deferred, fakeHost, refuse, settle } from './testing/fakeHost';

function platformOn(host = fakeHost()) {
  return { host, platform: createPlatform(host, { window: 'main' }) };
}

describe('window events', () => {
  it('floating.onState says hello once it listens, so the main window publishes at once', async () => {
    const { host, platform } = platformOn();
    const states: unknown[] = [];
    platform.floating.onState((state) => states.push(state));
    await settle();
    expect(host.calls.at(-1)).toEqual({ command: 'shell_emit', args: { event: 'vorn:float:cmd', payload: 'hello' } });
    host.emit('vorn:float:state', { lines: ['a'] });
    expect(states).toEqual([{ lines: ['a'] }]);
  });

  it('publishing between windows never fails', async () => {
    const { platform } = platformOn(fakeHost({ shell_emit: () => refuse('shell.event_not_allowed') }));
    await expect(platform.floating.publish({})).resolves.toBeUndefined();
    await expect(platform.floating.command('x')).resolves.toBeUndefined();
  });

  it.each([
    ['toggle', 1],
    ['quit', 0],
    [null, 0],
  ])('tray.onToggle hears the payload %j %i times', async (payload, times) => {
    const { host, platform } = platformOn();
    const toggled = vi.fn();
    platform.tray!.onToggle(toggled);
    await settle();
    host.emit('vorn:tray', payload);
    expect(toggled).toHaveBeenCalledTimes(times);
  });

  it('passes hotkey names, main-visible flags, quit and close requests on', async () => {
    const { host, platform } = platformOn();
    const heard: unknown[] = [];
    platform.hotkeys.onTrigger((name) => heard.push(`hotkey ${name}`));
    platform.lifecycle!.onMainVisible((visible) => heard.push(`visible ${visible}`));
    platform.lifecycle!.onQuitRequest((payload) => heard.push(`quit ${String(payload)}`));
    platform.lifecycle!.onCloseRequest(() => heard.push('close'));
    await settle();
    host.emit('vorn:hotkey', 'mark');
    host.emit('vorn:hotkey', 42);
    host.emit('vorn:main-visible', false);
    host.emit('vorn:main-visible', 'no');
    host.emit('vorn:quit-request', 'tray');
    host.emit('vorn:close-request', 'main');
    expect(heard).toEqual(['hotkey mark', 'visible false', 'quit tray', 'close']);
  });

  it('serialises hotkey registrations', async () => {
    const { host, platform } = platformOn();
    const first = deferred<string[]>();
    let answers = 0;
    host.answer('hotkeys_set', () => (++answers === 1 ? first.promise : []));
    const a = platform.hotkeys.set([['toggle', 'Ctrl+Alt+K']]);
    const b = platform.hotkeys.set([]);
    await settle();
    expect(host.commands().filter((command) => command === 'hotkeys_set')).toHaveLength(1);
    first.resolve(['toggle']);
    await expect(a).resolves.toEqual(['toggle']);
    await expect(b).resolves.toEqual([]);
    expect(host.calls.filter((call) => call.command === 'hotkeys_set').map((call) => call.args)).toEqual([
      { map: [['toggle', 'Ctrl+Alt+K']] },
      { map: [] },
    ]);
  });
});
