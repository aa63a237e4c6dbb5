import { describe, expect, it } from 'vitest';
import type { Invoke } from '../bridge/invoke';
import { createSettingsStore } from './settings';
import { createVaultSetup, vaultErrorKey } from './vaultSetup';

describe('vaultErrorKey', () => {
  it.each([
    ['vault.not_absolute', 'vault.error.not_absolute'],
    ['vault.create_failed: entity not found', 'vault.error.create_failed'],
    ['vault.no_documents_dir', 'vault.error.no_documents_dir'],
    ['vault.is_root_dir', 'vault.error.unknown'],
    ['lecture.bad_vault', 'vault.error.unknown'],
    ['io.task_failed', 'vault.error.unknown'],
    ['missing required key path', 'vault.error.unknown'],
  ])('%s -> %s', (message, key) => {
    expect(vaultErrorKey(message)).toBe(key);
  });
});

type Answer = (args: Record<string, unknown>) => unknown;

/** A host refusal: the rejection text the bridge would give. */
const refuse = (message: string): never => {
  throw new Error(message);
};

/** A host whose commands answer from a table. */
function fakeHost(answers: Record<string, Answer>) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const pending: Array<() => void> = [];
  let holding = false;
  const invoke = (async (command: string, args: object = {}) => {
    calls.push([command, args as Record<string, unknown>]);
    if (holding) await new Promise<void>((resolve) => pending.push(resolve));
    const answer = answers[command] ?? (() => refuse(`unknown command ${command}`));
    return answer(args as Record<string, unknown>);
  }) as Invoke;
  return {
    invoke,
    calls,
    hold: () => void (holding = true),
    release: () => {
      holding = false;
      pending.splice(0).forEach((resolve) => resolve());
    },
  };
}

const DEFAULT = '/home/u/Documents/vorn';

function setupWith(answers: Record<string, Answer>) {
  const host = fakeHost({ vault_default_path: () => DEFAULT, ...answers });
  const setup = createVaultSetup(host.invoke);
  return { host, setup, state: () => setup.store.getState() };
}

describe('vault setup', () => {
  it('fills a blank field with the default path but keeps what the user typed', async () => {
    const blank = setupWith({});
    await blank.setup.loadDefault();
    expect(blank.state().path).toBe(DEFAULT);

    const typed = setupWith({});
    typed.host.hold();
    const loading = typed.setup.loadDefault();
    typed.setup.setPath('/mine');
    typed.host.release();
    await loading;
    expect(typed.state().path).toBe('/mine');

    await typed.setup.useDefault();
    expect(typed.state().path).toBe(DEFAULT);
  });

  it('shows why the default is missing', async () => {
    const { setup, state } = setupWith({
      vault_default_path: () => refuse('vault.no_documents_dir'),
    });
    await setup.loadDefault();
    expect(state()).toMatchObject({ path: '', errorKey: 'vault.error.no_documents_dir' });
  });

  it('prepares the trimmed path and keeps the canonical answer', async () => {
    const { host, setup, state } = setupWith({ vault_prepare: () => '/real/lectures' });
    setup.setPath('  /link/lectures \n');
    await setup.create();
    expect(host.calls.at(-1)).toEqual(['vault_prepare', { path: '/link/lectures' }]);
    expect(state()).toMatchObject({ preparedPath: '/real/lectures', busy: false, errorKey: null });
  });

  it('maps a refusal to its text and clears it when the path changes', async () => {
    const { setup, state } = setupWith({
      vault_prepare: () => refuse('vault.not_a_directory'),
    });
    setup.setPath('/etc/hostname');
    await setup.create();
    expect(state()).toMatchObject({ errorKey: 'vault.error.not_a_directory', preparedPath: null, busy: false });
    setup.setPath('/etc/x');
    expect(state().errorKey).toBeNull();
  });

  it('does not prepare a blank path or prepare twice at once', async () => {
    const { host, setup } = setupWith({ vault_prepare: ({ path }) => path });
    setup.setPath('   ');
    await setup.create();
    expect(host.calls.filter(([command]) => command === 'vault_prepare')).toHaveLength(0);

    setup.setPath('/a');
    host.hold();
    const first = setup.create();
    const second = setup.create();
    host.release();
    await Promise.all([first, second]);
    expect(host.calls.filter(([command]) => command === 'vault_prepare')).toHaveLength(1);
  });

  it.each([
    {
      name: 'a chosen folder is prepared',
      picked: () => '/picked',
      expected: { path: '/picked', preparedPath: '/picked', canPick: true, errorKey: null },
      prepared: true,
    },
    {
      name: 'a cancelled picker changes nothing',
      picked: () => null,
      expected: { path: '/start', preparedPath: null, canPick: true, errorKey: null },
      prepared: false,
    },
    {
      name: 'a shell without a picker hides it',
      picked: () => refuse('shell.unavailable'),
      expected: { path: '/start', preparedPath: null, canPick: false, errorKey: null },
      prepared: false,
    },
    {
      name: 'another picker failure is shown',
      picked: () => refuse('window.dialog_failed'),
      expected: { path: '/start', preparedPath: null, canPick: true, errorKey: 'vault.error.unknown' },
      prepared: false,
    },
  ])('choose folder: $name', async ({ picked, expected, prepared }) => {
    const { host, setup, state } = setupWith({ shell_pick_folder: picked, vault_prepare: ({ path }) => path });
    setup.setPath('/start');
    await setup.pick();
    expect(host.calls.find(([command]) => command === 'shell_pick_folder')?.[1]).toMatchObject({ start: '/start' });
    expect(state()).toMatchObject({ ...expected, busy: false });
    expect(host.calls.some(([command]) => command === 'vault_prepare')).toBe(prepared);
  });
});

describe('vault setup with settings', () => {
  /** Settings over an empty settings file, with every write kept. */
  async function loadedSettings() {
    const written: string[] = [];
    const settings = createSettingsStore(
      {
        settings: {
          load: () => Promise.resolve(null),
          save: (json) => {
            written.push(json);
            return Promise.resolve();
          },
        },
      },
      { document: null },
    );
    await settings.load();
    return { settings, written };
  }

  it('keeps the folder the host prepared as the vault path', async () => {
    const { settings, written } = await loadedSettings();
    const host = fakeHost({ vault_prepare: () => '/real/lectures' });
    const setup = createVaultSetup(host.invoke, settings);
    setup.setPath('/link/lectures');
    await setup.create();
    await settings.flush();
    expect(settings.store.getState().settings.vaultPath).toBe('/real/lectures');
    expect(JSON.parse(written.at(-1) ?? '{}')).toMatchObject({ vaultPath: '/real/lectures' });
  });

  it('keeps no vault path when the host refused the folder', async () => {
    const { settings, written } = await loadedSettings();
    const host = fakeHost({ vault_prepare: () => refuse('vault.not_writable') });
    const setup = createVaultSetup(host.invoke, settings);
    setup.setPath('/ro');
    await setup.create();
    await settings.flush();
    expect(settings.store.getState().settings.vaultPath).toBeNull();
    expect(written).toEqual([]);
  });
});
