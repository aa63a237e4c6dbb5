import { afterEach, describe, expect, it } from 'vitest';
import { createPlatform } from '../bridge/platform';
import { createShell } from '../bridge/shell';
import { fakeHost, settle, unknownCommand, type Answer } from '../bridge/testing/fakeHost';
import { getLanguage, setLanguage, type Language } from '../state/texts';
import { BOOT_HINT_KEY } from './bootHint';
import { startMain } from './startMain';
import { fakePage } from './testing/fakePage';

afterEach(() => setLanguage('zh-CN'));

const NO_PAGE_EVENTS = { addEventListener: () => undefined, removeEventListener: () => undefined, hidden: () => false };

function started(answers: Record<string, Answer>, stored: Record<string, string> = {}, languageOverride: Language | null = null) {
  const host = fakeHost({ hotkeys_set: () => [], tray_ready: () => true, shell_app_version: () => '0.4.0', ...answers });
  const shell = createShell(host, createPlatform(host, { window: 'main' }), { dev: false, build: null, page: NO_PAGE_EVENTS });
  const { page, attributes, items } = fakePage(stored);
  const main = startMain(shell, host, page, { languageOverride });
  const commands = (name: string) => host.calls.filter((call) => call.command === name);
  return { host, main, attributes, items, commands, state: () => main.stores.settings.store.getState() };
}

describe('main window start', () => {
  it("paints the boot hint's theme before settings load, then follows the settings", async () => {
    const { main, attributes, items } = started(
      { settings_load: () => '{"theme":"graphite-dark","reduceMotion":"off","vaultPath":"/v"}' },
      { [BOOT_HINT_KEY]: '{"theme":"graphite-light","reduceMotion":"on"}' },
    );
    expect(Object.fromEntries(attributes)).toMatchObject({ 'data-theme': 'graphite-light', 'data-reduce-motion': 'true' });
    await main.started;
    expect(Object.fromEntries(attributes)).toMatchObject({ 'data-theme': 'graphite-dark', 'data-reduce-motion': 'false' });
    expect(JSON.parse(items.get(BOOT_HINT_KEY) ?? 'null')).toMatchObject({ theme: 'graphite-dark', reduceMotion: 'off' });
  });

  it('registers the hotkeys from the loaded settings, never the defaults first', async () => {
    const { main, commands } = started({ settings_load: () => '{"hotkeys":{"toggle":"Ctrl+Alt+J","mark":null}}' });
    expect(commands('hotkeys_set')).toEqual([]);
    await main.started;
    await settle();
    expect(commands('hotkeys_set').map((call) => call.args['map'])).toEqual([
      [
        ['toggle', 'Ctrl+Alt+J'],
        ['floating', 'Ctrl+Alt+H'],
      ],
    ]);
  });

  it('finishes loading and registers the hotkeys even when the settings file is nested thousands deep', async () => {
    const deep = `{"future": ${'['.repeat(20_000)}${']'.repeat(20_000)}}`;
    const { main, commands, state } = started({ settings_load: () => deep, settings_backup_corrupt: () => 'settings.json.corrupt-x' });
    await main.started;
    await settle();
    expect(state()).toMatchObject({ status: 'ready', issue: { kind: 'corrupt', file: 'settings.json.corrupt-x' } });
    expect(commands('hotkeys_set')).toHaveLength(1);
  });

  it('keeps the undo stack with the loaded vault', async () => {
    const { main } = started({ settings_load: () => '{"vaultPath":"/v"}' });
    await main.started;
    const { undo, settings } = main.stores;
    undo.push({ label: 'A', undo: () => undefined });
    expect(undo.store.getState().stack).toHaveLength(1);
    settings.update({ vaultPath: '/w' });
    expect(undo.store.getState().stack).toEqual([]);
  });

  it('closes recordings the last run left open once the vault is known, and offers to continue the latest', async () => {
    const recovered = [
      { dir: '/v/a', folder: null, startedAt: 0, endedAt: 20 * 60_000, sentences: 4 },
      { dir: '/v/b', folder: null, startedAt: 0, endedAt: 10 * 60_000, sentences: 0, audioOnly: true },
    ];
    const { main, commands } = started({ settings_load: () => '{"vaultPath":"/v","language":"en-US"}', lecture_recover: () => recovered });
    expect(commands('lecture_recover')).toEqual([]);
    await main.started;
    await settle();
    expect(commands('lecture_recover').map((call) => call.args)).toEqual([{ vault: '/v', exclude: [] }]);
    const [toast] = main.stores.toasts.getState().toasts;
    expect(toast).toMatchObject({ kind: 'info', message: "Recovered 2 recordings that didn't end properly (30 min total). Find them in Recent" });
    expect(toast?.action?.label).toBe('Continue this recording');
    main.stop();
  });

  it('keeps the document language on the interface language, and the page override over the settings', async () => {
    const plain = started({ settings_load: () => '{"language":"en-US"}' });
    await plain.main.started;
    expect(plain.attributes.get('lang')).toBe('en-US');
    plain.main.stop();

    setLanguage('zh-CN');
    const fixed = started({ settings_load: () => '{"language":"en-US"}' }, {}, 'zh-CN');
    await fixed.main.started;
    expect([getLanguage(), fixed.attributes.get('lang')]).toEqual(['zh-CN', 'zh-CN']);
  });

  it('shows the main window once, however often the view asks', async () => {
    const { main, commands } = started({ settings_load: () => null });
    main.revealWindow();
    main.revealWindow();
    await settle();
    expect(commands('main_show')).toHaveLength(1);
  });

  it("paints the window in the page's colour before showing it, and again on every theme change", async () => {
    const { main, host } = started({ settings_load: () => '{"theme":"graphite-light"}' }, { [BOOT_HINT_KEY]: '{"theme":"graphite-dark"}' });
    const painted = () =>
      host.calls.filter((call) => ['shell_set_background', 'main_show'].includes(call.command)).map((call) => call.args['color'] ?? call.command);
    main.revealWindow();
    await main.started;
    await settle();
    // The boot hint's colour first, then the loaded theme's.
    expect(painted()).toEqual(['#1b1d21', 'main_show', '#f4f5f7']);
    main.stores.settings.update({ captionSize: 's' });
    main.stores.settings.update({ theme: 'graphite-dark' });
    await settle();
    expect(painted()).toEqual(['#1b1d21', 'main_show', '#f4f5f7', '#1b1d21']);
    expect(host.calls.find((call) => call.command === 'shell_set_background')?.args['window']).toBe('main');
  });

  it('shows the window all the same when the host cannot paint it', async () => {
    const { main, commands } = started({ settings_load: () => null, shell_set_background: () => unknownCommand('shell_set_background') });
    main.revealWindow();
    await settle();
    expect(commands('main_show')).toHaveLength(1);
    expect(commands('log_write')).toEqual([]);
  });

  it('records the day and version once the splash was shown, and skips it when motion is reduced', async () => {
    const { main, items } = started({ settings_load: () => null });
    expect(main.splash).toBe(true);
    main.onSplashShown();
    await settle();
    expect(JSON.parse(items.get(BOOT_HINT_KEY) ?? 'null')).toMatchObject({ splashDay: '2025-03-04', splashVersion: '0.4.0' });

    const reduced = started({ settings_load: () => null }, { [BOOT_HINT_KEY]: '{"reduceMotion":"on"}' });
    expect(reduced.main.splash).toBe(false);
  });

  it('on stop unregisters the hotkeys and follows settings no more', async () => {
    const { main, commands, attributes } = started({ settings_load: () => null });
    await main.started;
    await settle();
    main.stop();
    await settle();
    expect(commands('hotkeys_set').at(-1)?.args['map']).toEqual([]);
    setLanguage('en-US');
    expect(attributes.get('lang')).toBe('zh-CN');
  });
});
