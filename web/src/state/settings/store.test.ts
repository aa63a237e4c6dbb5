import { afterEach, describe, expect, it } from 'vitest';
import { getLanguage, setLanguage } from '../texts';
import { DEFAULT_SETTINGS, FIRST_RUN_SETTINGS, type SettingsPatch } from './schema';
import type { LogLevel } from '../../bridge/events';
import {
  createSettingsStore,
  type SettingsNotice,
  type SettingsPlatform,
  type SettingsStoreOptions,
} from './store';

afterEach(() => setLanguage('zh-CN'));

type Step = string | null | { fail: string };

/** A host whose settings file answers from a script, one step per `load`, the last repeating. */
function fakeHost(steps: Step[], { backup = (stamp: string): string => `settings.json.corrupt-${stamp}` } = {}) {
  const saved: string[] = [];
  const stamps: string[] = [];
  let loads = 0;
  let holdSaves: Array<() => void> | null = null;
  let failSaves: string | null = null;
  const platform: SettingsPlatform = {
    settings: {
      load: async () => {
        const step = steps[Math.min(loads, steps.length - 1)] ?? null;
        loads += 1;
        await Promise.resolve();
        if (step !== null && typeof step === 'object') throw new Error(step.fail);
        return step;
      },
      save: async (json) => {
        if (holdSaves !== null) await new Promise<void>((resolve) => holdSaves?.push(resolve));
        if (failSaves !== null) throw new Error(failSaves);
        saved.push(json);
      },
      backupCorrupt: async (stamp) => {
        stamps.push(stamp);
        await Promise.resolve();
        return backup(stamp);
      },
    },
  };
  return {
    platform,
    saved,
    stamps,
    loads: () => loads,
    lastSaved: () => JSON.parse(saved.at(-1) ?? 'null') as Record<string, unknown>,
    hold: () => void (holdSaves = []),
    release: () => {
      const waiting = holdSaves ?? [];
      holdSaves = null;
      waiting.forEach((resolve) => resolve());
    },
    failSavesWith: (message: string | null) => void (failSaves = message),
  };
}

function fakeDocument() {
  const attributes = new Map<string, string>();
  return {
    attributes,
    documentElement: {
      setAttribute: (name: string, value: string) => void attributes.set(name, value),
      removeAttribute: (name: string) => void attributes.delete(name),
    },
  };
}

// 2025-03-04 05:06:07 local time.
const NOW = new Date(2025, 2, 4, 5, 6, 7).getTime();

function setUp(host: ReturnType<typeof fakeHost>, options: SettingsStoreOptions = {}) {
  const logs: string[] = [];
  const notices: SettingsNotice[] = [];
  const waits: number[] = [];
  const doc = fakeDocument();
  const settings = createSettingsStore(host.platform, {
    log: (level: LogLevel, message: string) => logs.push(`${level} ${message}`),
    notify: (notice) => notices.push(notice),
    now: () => NOW,
    wait: (ms) => {
      waits.push(ms);
      return Promise.resolve();
    },
    document: doc,
    ...options,
  });
  return { settings, logs, notices, waits, doc, state: () => settings.store.getState() };
}

describe('settings store: load', () => {
  it('starts with the defaults, loading, and offers load and update on its state', () => {
    const { state } = setUp(fakeHost([null]));
    expect(state()).toMatchObject({ settings: DEFAULT_SETTINGS, status: 'loading', loaded: false, issue: null, readOnly: false });
    expect(typeof state().load).toBe('function');
    expect(typeof state().update).toBe('function');
  });

  it('starts a new installation on the offline recogniser, without an issue', async () => {
    const { settings, state, notices, doc } = setUp(fakeHost([null]));
    await settings.load();
    expect(state()).toMatchObject({ settings: FIRST_RUN_SETTINGS, status: 'ready', loaded: true, issue: null, readOnly: false });
    expect(state().settings.asr.provider).toBe('local');
    expect(notices).toEqual([]);
    expect(doc.attributes.get('data-theme')).toBe('graphite-dark');
  });

  it('keeps the provider of stored settings, offline or not', async () => {
    for (const provider of ['deepgram', 'soniox', 'local']) {
      const { settings, state } = setUp(fakeHost([JSON.stringify({ schema: 1, asr: { provider } })]));
      await settings.load();
      expect(state().settings.asr.provider).toBe(provider);
    }
  });

  it('loads a file of only a schema as the defaults, and saves no extra keys', async () => {
    const host = fakeHost(['{"schema": 1}']);
    const { settings, state } = setUp(host);
    await settings.load();
    expect(state()).toMatchObject({ settings: DEFAULT_SETTINGS, issue: null });
    settings.update({ captionSize: 'l' });
    await settings.flush();
    expect(host.lastSaved()).toEqual({ ...DEFAULT_SETTINGS, captionSize: 'l' });
  });

  it('retries a failing read after 200, 500 and 1000 ms and takes a late success', async () => {
    const host = fakeHost([{ fail: 'settings.not_implemented' }, { fail: 'settings.not_implemented' }, '{"theme":"graphite-light"}']);
    const { settings, state, waits, logs } = setUp(host);
    await settings.load();
    expect(waits).toEqual([200, 500]);
    expect(logs).toEqual(['warn settings.load_failed settings.not_implemented', 'warn settings.load_failed settings.not_implemented']);
    expect(state()).toMatchObject({ issue: null, readOnly: false });
    expect(state().settings.theme).toBe('graphite-light');
  });

  it.each([
    ['settings.read_failed: PermissionDenied', { kind: 'readFailed' }],
    ['settings.not_implemented', { kind: 'unavailable', code: 'settings.not_implemented' }],
    ['paths.no_data_dir: HOME unset', { kind: 'unavailable', code: 'paths.no_data_dir' }],
    ['TypeError: Failed to fetch', { kind: 'unavailable', code: 'ipc.failed' }],
    ['Command settings_load not allowed', { kind: 'unavailable', code: 'ipc.denied' }],
  ])('after four failed reads "%s" gives %j, read-only', async (message, issue) => {
    const host = fakeHost([{ fail: message }]);
    const { settings, state, waits, logs, notices } = setUp(host);
    await settings.load();
    expect(host.loads()).toBe(4);
    expect(waits).toEqual([200, 500, 1000]);
    expect(logs.at(-1)).toBe(`error settings.load_failed ${message}`);
    expect(logs.filter((line) => line.startsWith('warn'))).toHaveLength(3);
    expect(state()).toMatchObject({ settings: DEFAULT_SETTINGS, status: 'ready', issue, readOnly: true });
    expect(notices).toHaveLength(1);
    expect(notices[0]).toMatchObject({ kind: 'error', duration: 15_000, action: { label: '重新加载' } });
  });

  it('shows the issue texts in the loaded language', async () => {
    const host = fakeHost([{ fail: 'io.task_failed: boom' }]);
    const { settings, notices } = setUp(host);
    await settings.load();
    expect(notices[0]?.message).toBe('后台服务没有响应，设置未能加载（io.task_failed）。暂时使用默认设置，更改不会被保存。请重新启动 vorn');
  });

  it('reloads from the toast action and clears the issue when the file reads now', async () => {
    const host = fakeHost([
      { fail: 'settings.read_failed: busy' },
      { fail: 'settings.read_failed: busy' },
      { fail: 'settings.read_failed: busy' },
      { fail: 'settings.read_failed: busy' },
      '{"captionSize":"s"}',
    ]);
    const { settings, state, notices } = setUp(host);
    await settings.load();
    expect(state().issue).toEqual({ kind: 'readFailed' });
    notices[0]?.action?.run();
    await settings.flush();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(state()).toMatchObject({ issue: null, readOnly: false });
    expect(state().settings.captionSize).toBe('s');
  });

  it('backs up a file that is not JSON and warns with the backup name', async () => {
    const host = fakeHost(['{"theme": "graph']);
    const { settings, state, notices } = setUp(host);
    setLanguage('en-US');
    await settings.load();
    expect(host.stamps).toEqual(['20250304-050607']);
    expect(state()).toMatchObject({
      settings: DEFAULT_SETTINGS,
      issue: { kind: 'corrupt', file: 'settings.json.corrupt-20250304-050607' },
      readOnly: false,
    });
    // The defaults ask for zh-CN, so the toast reads in Chinese.
    expect(notices).toEqual([
      {
        message: '设置文件已损坏，已备份为 settings.json.corrupt-20250304-050607 并恢复默认设置',
        kind: 'warning',
        duration: 15_000,
      },
    ]);
    expect(host.saved).toEqual([]);
    settings.update({ theme: 'graphite-light' });
    await settings.flush();
    expect(host.lastSaved()).toEqual({ ...DEFAULT_SETTINGS, theme: 'graphite-light' });
  });

  it.each([
    { name: 'lists', nested: (depth: number) => `${'['.repeat(depth)}${']'.repeat(depth)}` },
    { name: 'objects', nested: (depth: number) => `${'{"a":'.repeat(depth)}1${'}'.repeat(depth)}` },
  ])('treats an unknown key nested thousands of $name deep as a corrupt file', async ({ nested }) => {
    const host = fakeHost([`{"schema": 1, "captionSize": "l", "future": ${nested(20_000)}}`]);
    const { settings, state } = setUp(host);
    await settings.load();
    expect(state()).toMatchObject({
      settings: DEFAULT_SETTINGS,
      status: 'ready',
      issue: { kind: 'corrupt', file: 'settings.json.corrupt-20250304-050607' },
      readOnly: false,
    });
    settings.update({ theme: 'graphite-light' });
    await settings.flush();
    expect(host.lastSaved()).toEqual({ ...DEFAULT_SETTINGS, theme: 'graphite-light' });
  });

  it('ends ready, read-only on the defaults, whatever goes wrong while reading', async () => {
    const host = fakeHost(['not json']);
    const full = host.platform.settings;
    const broken: SettingsPlatform = {
      settings: {
        load: () => full.load(),
        save: (json) => full.save(json),
        get backupCorrupt(): never {
          throw new TypeError('settings group torn down');
        },
      },
    };
    const { settings, state, logs } = setUp({ ...host, platform: broken });
    await settings.load();
    expect(state()).toMatchObject({ settings: DEFAULT_SETTINGS, status: 'ready', loaded: true, readOnly: true, issue: { kind: 'corruptNoBackup' } });
    expect(logs).toContain('error settings.load_failed settings group torn down');
    settings.update({ captionSize: 's' });
    await settings.flush();
    expect(host.saved).toEqual([]);
  });

  it('keeps unknown keys nested a few levels deep', async () => {
    const future = { a: [{ b: { c: [1, { d: 'x' }] } }] };
    const host = fakeHost([JSON.stringify({ schema: 1, future })]);
    const { settings, state } = setUp(host);
    await settings.load();
    expect(state().issue).toBeNull();
    settings.update({ captionSize: 's' });
    await settings.flush();
    expect(host.lastSaved()['future']).toEqual(future);
  });

  it('treats undecodable bytes as a corrupt file without retrying', async () => {
    const host = fakeHost([{ fail: 'settings.not_utf8' }]);
    const { settings, state, logs, waits } = setUp(host);
    await settings.load();
    expect(host.loads()).toBe(1);
    expect(waits).toEqual([]);
    expect(logs).toEqual(['error settings.load_failed settings.not_utf8']);
    expect(state().issue).toMatchObject({ kind: 'corrupt' });
  });

  it('never writes over a corrupt file that could not be backed up', async () => {
    const refuse = (): string => {
      throw new Error('settings.backup_failed: AlreadyExists');
    };
    const host = fakeHost(['[]'], { backup: refuse });
    const { settings, state, logs, notices } = setUp(host);
    await settings.load();
    expect(state()).toMatchObject({ issue: { kind: 'corruptNoBackup' }, readOnly: true });
    expect(logs).toContain('error settings.backup_failed settings.backup_failed: AlreadyExists');
    expect(notices[0]).toMatchObject({ kind: 'error' });
    expect(notices[0]?.action).toBeUndefined();
    settings.update({ theme: 'graphite-light' });
    settings.update({ captionSize: 's' });
    await settings.flush();
    expect(host.saved).toEqual([]);
    expect(state().settings).toMatchObject({ theme: 'graphite-light', captionSize: 's' });
    expect(logs.filter((line) => line.includes('save_skipped'))).toEqual(['warn settings.save_skipped read_only']);
    // Each load starts over, so a still-broken file is mentioned again.
    await settings.load();
    settings.update({ captionSize: 'l' });
    expect(logs.filter((line) => line.includes('save_skipped'))).toHaveLength(2);
    expect(host.saved).toEqual([]);
  });

  it('reports a platform without a backup operation as a failed backup', async () => {
    const host = fakeHost(['oops']);
    const full = host.platform.settings;
    const withoutBackup: SettingsPlatform = { settings: { load: () => full.load(), save: (json) => full.save(json) } };
    const { settings, state, logs } = setUp({ ...host, platform: withoutBackup });
    await settings.load();
    expect(state()).toMatchObject({ issue: { kind: 'corruptNoBackup' }, readOnly: true });
    expect(logs).toContain('error settings.backup_failed unsupported');
  });

  it('reads a newer schema read-only and never writes it back', async () => {
    const host = fakeHost(['{"schema": 2, "captionSize": "l", "newThing": {"x": 1}}']);
    const { settings, state, logs, notices } = setUp(host);
    await settings.load();
    expect(state()).toMatchObject({ issue: { kind: 'newer', schema: 2 }, readOnly: true });
    expect(state().settings.captionSize).toBe('l');
    expect(logs).toContain('warn settings.newer_schema 2');
    expect(notices[0]).toMatchObject({ kind: 'warning', message: '设置文件来自更新版本的 vorn，暂时只读。请更新到最新版本' });
    settings.update({ captionSize: 's' });
    await settings.flush();
    expect(host.saved).toEqual([]);
  });

  it('never restores live translation from the file', async () => {
    const { settings, state } = setUp(fakeHost(['{"translate": {"live": true}}']));
    await settings.load();
    expect(state().settings.translate.live).toBe(false);
    settings.update({ translate: { live: true } });
    expect(state().settings.translate.live).toBe(true);
  });

  it('applies only the newest of overlapping loads', async () => {
    let answerFirst: (text: string) => void = () => undefined;
    const answers = [
      new Promise<string>((resolve) => (answerFirst = resolve)),
      Promise.resolve('{"captionSize":"s"}'),
    ];
    const host = fakeHost([]);
    host.platform.settings.load = () => answers.shift() ?? Promise.resolve(null);
    const { settings, state } = setUp(host);
    const first = settings.load();
    await settings.load();
    answerFirst('{"captionSize":"l"}');
    await first;
    expect(state().settings.captionSize).toBe('s');
  });
});

describe('settings store: update and save', () => {
  const loaded = async (text: string | null = null, options: SettingsStoreOptions = {}) => {
    const host = fakeHost([text]);
    const harness = setUp(host, options);
    await harness.settings.load();
    return { host, ...harness };
  };

  it('merges sections key by key, replaces lists and normalises', async () => {
    const { settings, state } = await loaded();
    settings.update({ audio: { source: 'system' }, rightPanelWidth: 9000 });
    expect(state().settings.audio).toEqual({ ...DEFAULT_SETTINGS.audio, source: 'system' });
    expect(state().settings.rightPanelWidth).toBe(520);
    const lab = { id: 'lab', name: 'Lab', baseUrl: 'https://lab.example.org/v1' };
    settings.update({ llmProviders: [lab, { ...lab, id: 'lab2' }] });
    settings.update({ llmProviders: [lab] });
    expect(state().settings.llmProviders).toEqual([lab]);
  });

  it('writes two-space JSON with a final newline', async () => {
    const { settings, host } = await loaded();
    settings.update({ vaultPath: '/home/u/lectures' });
    await settings.flush();
    expect(host.saved).toHaveLength(1);
    expect(host.saved[0]).toBe(`${JSON.stringify({ ...FIRST_RUN_SETTINGS, vaultPath: '/home/u/lectures' }, null, 2)}\n`);
  });

  it('keeps unknown keys across a save but drops credential-like ones', async () => {
    const file = JSON.stringify({
      schema: 1,
      apiKey: 'sk-secret',
      token: 't',
      key: 'k',
      cloud: { endpoint: 'https://c.example.org', refreshToken: 'r' },
      audio: { source: 'system', gain: 3 },
      translate: { models: { kimi: 'k2', nope: 'x' }, glossaryMode: 'strict' },
    });
    const { settings, host } = await loaded(file);
    settings.update({ audio: { source: 'mic' } });
    await settings.flush();
    const saved = host.lastSaved();
    expect(saved['apiKey']).toBeUndefined();
    expect(saved['token']).toBeUndefined();
    expect(saved['key']).toBeUndefined();
    expect(saved['cloud']).toEqual({ endpoint: 'https://c.example.org' });
    expect(saved['audio']).toEqual({ ...DEFAULT_SETTINGS.audio, source: 'mic', gain: 3 });
    expect(saved['translate']).toMatchObject({ glossaryMode: 'strict', models: { kimi: 'k2' } });
    expect(host.saved[0]).not.toContain('secret');
  });

  it('keeps one pending save: the last update wins and writes never overlap', async () => {
    const { settings, host } = await loaded();
    host.hold();
    settings.update({ captionSize: 's' });
    settings.update({ captionSize: 'l' });
    settings.update({ theme: 'graphite-light' });
    host.release();
    await settings.flush();
    expect(host.saved.map((json) => (JSON.parse(json) as { captionSize: string; theme: string }))).toEqual([
      expect.objectContaining({ captionSize: 's', theme: 'graphite-dark' }),
      expect.objectContaining({ captionSize: 'l', theme: 'graphite-light' }),
    ]);
  });

  it('writes a change made in the very turn a save is answered, and flush waits for it', async () => {
    const { settings, host } = await loaded();
    let answer: Promise<void> = Promise.resolve();
    host.platform.settings.save = (json) => {
      host.saved.push(json);
      answer = Promise.resolve();
      return answer;
    };
    settings.update({ captionSize: 's' });
    // Reacts to the same answer as the saver, right after it, before the saver has finished.
    void answer.then(() => settings.update({ captionSize: 'l' }));
    await settings.flush();
    expect(host.saved.map((json) => (JSON.parse(json) as { captionSize: string }).captionSize)).toEqual(['s', 'l']);
  });

  it('goes on saving after a write that failed at once', async () => {
    const { settings, host } = await loaded();
    const { platform } = host;
    const save = platform.settings.save.bind(platform.settings);
    platform.settings.save = () => {
      throw new Error('settings.write_failed: closed');
    };
    settings.update({ captionSize: 's' });
    await settings.flush();
    platform.settings.save = save;
    settings.update({ captionSize: 'l' });
    await settings.flush();
    expect(host.saved.map((json) => (JSON.parse(json) as { captionSize: string }).captionSize)).toEqual(['l']);
  });

  it('reports a failed write and goes on with the next change', async () => {
    const { settings, host, logs, notices } = await loaded();
    host.failSavesWith('settings.write_failed: StorageFull');
    settings.update({ captionSize: 's' });
    await settings.flush();
    expect(logs).toContain('error settings.save_failed settings.write_failed: StorageFull');
    expect(notices).toEqual([{ message: '无法保存设置', kind: 'error' }]);
    host.failSavesWith(null);
    settings.update({ captionSize: 'l' });
    await settings.flush();
    expect(host.lastSaved()['captionSize']).toBe('l');
  });

  it('changes settings in memory only before loading, and says so once per load', async () => {
    const host = fakeHost([null]);
    const { settings, state, logs } = setUp(host);
    settings.update({ captionSize: 's' });
    settings.update({ captionSize: 'l' });
    expect(state().settings.captionSize).toBe('l');
    expect(logs).toEqual(['warn settings.save_skipped not_loaded']);
    await settings.load();
    await settings.flush();
    expect(host.saved).toEqual([]);
    expect(state().settings.captionSize).toBe('m');
  });

  it.each<[string, SettingsPatch, Record<string, string>]>([
    ['light theme, motion from the system', { theme: 'graphite-light', reduceMotion: 'system' }, { 'data-theme': 'graphite-light' }],
    ['reduced motion', { reduceMotion: 'on' }, { 'data-theme': 'graphite-dark', 'data-reduce-motion': 'true' }],
    ['full motion', { reduceMotion: 'off' }, { 'data-theme': 'graphite-dark', 'data-reduce-motion': 'false' }],
  ])('applies %s to the document', async (_name, patch, attributes) => {
    const { settings, doc } = await loaded('{"reduceMotion": "on"}');
    settings.update(patch);
    expect(Object.fromEntries(doc.attributes)).toEqual(attributes);
  });

  it('switches the interface language with the setting', async () => {
    const { settings } = await loaded('{"language": "en-US"}');
    expect(getLanguage()).toBe('en-US');
    settings.update({ language: 'zh-CN' });
    expect(getLanguage()).toBe('zh-CN');
  });

  it('keeps a page opened in a fixed language in it, while still storing the choice', async () => {
    const { settings, state, host } = await loaded(null, { languageOverride: 'en-US' });
    expect(getLanguage()).toBe('en-US');
    settings.update({ language: 'zh-CN' });
    await settings.flush();
    expect(getLanguage()).toBe('en-US');
    expect(state().settings.language).toBe('zh-CN');
    expect(host.lastSaved()['language']).toBe('zh-CN');
  });
});
