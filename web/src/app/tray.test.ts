import { beforeEach, describe, expect, it } from 'vitest';
import { createPlatform } from '../bridge/platform';
import { deferred, fakeHost, refuse, settle, type Answer } from '../bridge/testing/fakeHost';
import { createSessionLink, type SessionState } from '../state/stores/session';
import { setLanguage } from '../state/texts';
import { startTray, trayModel, trayState } from './tray';

beforeEach(() => {
  setLanguage('en-US');
});

describe('tray model', () => {
  it.each<[SessionState, string, string, string]>([
    ['idle', 'idle', 'vorn · Ready', 'Start recording'],
    ['error', 'idle', 'vorn · Ready', 'Start recording'],
    ['connecting', 'connecting', 'vorn · Connecting…', 'Pause recording'],
    ['reconnecting', 'connecting', 'vorn · Connecting…', 'Pause recording'],
    ['live', 'live', 'vorn · Recording', 'Pause recording'],
    ['paused', 'paused', 'vorn · Paused', 'Resume recording'],
  ])('session %s shows %s', (session, state, tooltip, toggle) => {
    expect(trayState(session)).toBe(state);
    expect(trayModel(session)).toEqual({
      state,
      tooltip,
      show: 'Open main window',
      toggle,
      floating: 'Captions window',
      quit: 'Quit',
    });
  });
});

function wired(answers: Record<string, Answer> = {}) {
  const host = fakeHost(answers);
  const platform = createPlatform(host, { window: 'main' });
  const session = createSessionLink();
  const stop = startTray({ platform, session });
  const updates = () => host.calls.filter((call) => call.command === 'tray_update').map((call) => call.args['model']);
  const shows = () => host.commands().filter((command) => command === 'main_show').length;
  return { host, session, stop, updates, shows };
}

describe('tray wiring', () => {
  it('sends the model after the tray is ready, and again only when it changes', async () => {
    const ready = deferred();
    const { session, updates } = wired({ tray_ready: () => ready.promise });
    await settle();
    expect(updates()).toEqual([]);
    ready.resolve(null);
    await settle();
    session.setState({ state: 'connecting' });
    session.setState({ state: 'reconnecting' });
    setLanguage('zh-CN');
    await settle();
    expect(updates().map((model) => (model as { state: string; quit: string }).state)).toEqual(['idle', 'connecting', 'connecting']);
    expect((updates().at(-1) as { quit: string }).quit).toBe('退出');
  });

  it('after a failed update sends the same model again and logs the failure', async () => {
    let calls = 0;
    const { session, updates, host } = wired({ tray_update: () => (++calls === 1 ? refuse('tray.not_implemented') : null) });
    await settle();
    session.setState({ state: 'error' });
    await settle();
    expect(updates()).toHaveLength(2);
    expect(host.calls.find((call) => call.command === 'log_write')?.args).toEqual({
      level: 'warn',
      message: 'tray.update_failed tray.not_implemented',
    });
  });

  it.each<{ name: string; before: SessionState; after: SessionState; shows: number }>([
    { name: 'a start that did not happen shows the main window', before: 'idle', after: 'idle', shows: 1 },
    { name: 'after an error too', before: 'error', after: 'error', shows: 1 },
    { name: 'a start that happened does not', before: 'idle', after: 'connecting', shows: 0 },
    { name: 'a pause does not', before: 'live', after: 'paused', shows: 0 },
  ])('tray toggle: $name', async ({ before, after, shows }) => {
    const { host, session, shows: count } = wired();
    session.setState({ state: before, toggle: () => session.setState({ state: after }) });
    await settle();
    host.emit('vorn:tray', 'toggle');
    await settle();
    expect(session.getState().state).toBe(after);
    expect(count()).toBe(shows);
  });

  it('a tray toggle with no session yet only shows the main window', async () => {
    const { host, shows } = wired();
    await settle();
    host.emit('vorn:tray', 'toggle');
    await settle();
    expect(shows()).toBe(1);
  });
});
