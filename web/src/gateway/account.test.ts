import { describe, expect, it } from 'vitest';
import { createSettingsStore, type SettingsStore } from '../state/settings';
import { createSessionLink, type SessionLinkState } from '../state/stores/session';
import { createAccount, type Account } from './account';
import type { GatewayError } from './gatewayError';
import { TOKEN_SECRET_ID } from './official';
import { ACCOUNTS, failureOf, TOKEN, useFakeGateway } from './testing/harness';
import { officialFor, type OfficialSetup } from './testing/officialSetup';

const gateway = useFakeGateway({ accounts: ACCOUNTS, models: ['vorn-fast', 'vorn-deep'] });

interface AccountSetup extends OfficialSetup {
  readonly account: Account;
  readonly settingsStore: SettingsStore;
  readonly session: ReturnType<typeof createSessionLink>;
  importing: boolean;
}

async function accountFor(official: { mode: string; username: string | null; model?: string }): Promise<AccountSetup> {
  const text = JSON.stringify({ schema: 1, official: { devGatewayUrl: gateway().origin, ...official } });
  const settingsStore = createSettingsStore({ settings: { load: () => Promise.resolve(text), save: () => Promise.resolve() } });
  await settingsStore.load();
  const setup = officialFor(gateway(), { settings: () => settingsStore.store.getState().settings });
  const session = createSessionLink();
  const result: AccountSetup = {
    ...setup,
    settingsStore,
    session,
    importing: false,
    account: createAccount({
      official: setup.official,
      settings: settingsStore,
      secrets: { get: (id) => Promise.resolve(setup.secrets.get(id) ?? null) },
      session,
      importing: () => result.importing,
      log: (level, message) => setup.logs.push({ level, message }),
    }),
  };
  return result;
}

const officialSettings = (setup: AccountSetup) => setup.settingsStore.store.getState().settings.official;

describe('the gateway model list', () => {
  it.each([
    ['keeps a model the list has', 'vorn-deep', 'vorn-deep'],
    ['takes the first one otherwise', 'gone-model', 'vorn-fast'],
    ['takes the first one for an empty choice', '', 'vorn-fast'],
  ])('%s', async (_name, model, chosen) => {
    const setup = await accountFor({ mode: 'vorn', username: 'ada', model });
    await setup.account.refreshModels(false);
    expect(setup.official.store.getState().models).toEqual(['vorn-fast', 'vorn-deep']);
    expect(officialSettings(setup).model).toBe(chosen);
  });

  it('empties the choice when the gateway lists no model', async () => {
    gateway().data.models.length = 0;
    const setup = await accountFor({ mode: 'vorn', username: 'ada', model: 'vorn-deep' });
    await setup.account.refreshModels(false);
    expect(officialSettings(setup).model).toBe('');
  });

  it('loads once unless asked again', async () => {
    const setup = await accountFor({ mode: 'vorn', username: 'ada' });
    await setup.account.refreshModels(false);
    await setup.account.refreshModels(false);
    await setup.account.refreshModels(true);
    expect(gateway().requestsOf('models')).toHaveLength(2);
  });

  it('loads nothing in own-key mode', async () => {
    const setup = await accountFor({ mode: 'byok', username: 'ada' });
    await setup.account.refreshModels(true);
    expect(gateway().received).toEqual([]);
  });

  it('keeps the model choice when the list breaks the contract', async () => {
    gateway().script('models', { status: 200, body: { data: 'vorn-fast' } });
    const setup = await accountFor({ mode: 'vorn', username: 'ada', model: 'vorn-deep' });
    const error = await failureOf(setup.account.refreshModels(false));
    expect((error as GatewayError).code).toBe('protocol');
    expect(setup.official.store.getState().models).toBeNull();
    expect(officialSettings(setup).model).toBe('vorn-deep');
  });

  it('drops a list that arrives after a sign-out', async () => {
    gateway().script('models', { hang: true });
    const setup = await accountFor({ mode: 'vorn', username: 'ada', model: 'vorn-deep' });
    const pending = setup.account.refreshModels(false);
    await expect.poll(() => gateway().requestsOf('models').length).toBe(1);
    setup.account.signOut();
    setup.timers.expire();
    await pending.catch(() => undefined);
    expect(setup.official.store.getState().models).toBeNull();
  });
});

describe('signing out', () => {
  it('returns to own keys and starts the store over; the old client sends nothing more', async () => {
    const setup = await accountFor({ mode: 'vorn', username: 'ada', model: 'vorn-fast' });
    const client = setup.official.client();
    setup.official.store.setState({ blocked: 'auth.invalid', reach: 'ok', models: ['vorn-fast'] });
    setup.account.signOut();
    expect(officialSettings(setup)).toMatchObject({ mode: 'byok', username: null, model: '' });
    expect(setup.official.store.getState()).toMatchObject({ blocked: null, reach: 'unknown', models: null });
    expect(((await failureOf(client.models())) as GatewayError).code).toBe('aborted');
    expect(gateway().received).toEqual([]);
  });
});

describe('the token check', () => {
  const busy: readonly [string, Partial<SessionLinkState>][] = [
    ['recording', { state: 'live' }],
    ['stopping', { stopping: true }],
    ['preparing a continuation', { preparingContinuation: true }],
  ];

  it('signs out locally when the token is gone', async () => {
    const setup = await accountFor({ mode: 'vorn', username: 'ada' });
    setup.secrets.delete(TOKEN_SECRET_ID);
    await setup.account.checkToken();
    expect(officialSettings(setup)).toMatchObject({ mode: 'byok', username: null });
    expect(setup.logs).toContainEqual({ level: 'info', message: 'official.token_missing_signed_out' });
  });

  it.each(busy)('waits while %s', async (_name, state) => {
    const setup = await accountFor({ mode: 'vorn', username: 'ada' });
    setup.secrets.delete(TOKEN_SECRET_ID);
    setup.session.setState(state);
    await setup.account.checkToken();
    expect(officialSettings(setup).username).toBe('ada');
  });

  it('keeps the sign-in when the token is there or cannot be read', async () => {
    const setup = await accountFor({ mode: 'vorn', username: 'ada' });
    await setup.account.checkToken();
    expect(officialSettings(setup).username).toBe('ada');
    const unreadable = createAccount({
      official: setup.official,
      settings: setup.settingsStore,
      secrets: { get: () => Promise.reject(new Error('secrets.unavailable')) },
      session: setup.session,
      importing: () => false,
      log: () => undefined,
    });
    await unreadable.checkToken();
    expect(officialSettings(setup).username).toBe('ada');
    expect(setup.secrets.get(TOKEN_SECRET_ID)).toBe(TOKEN);
  });
});

describe('switching the usage mode', () => {
  it('switches and logs it', async () => {
    const setup = await accountFor({ mode: 'byok', username: 'ada' });
    setup.account.switchMode('vorn');
    expect(officialSettings(setup).mode).toBe('vorn');
    expect(setup.logs).toEqual([{ level: 'info', message: 'official.mode vorn' }]);
  });

  it.each<[string, (setup: AccountSetup) => void]>([
    ['the account is changing', (setup) => setup.official.store.setState({ changingAccount: true })],
    ['a recording runs', (setup) => setup.session.setState({ state: 'live' })],
    ['a recording stops', (setup) => setup.session.setState({ stopping: true })],
    ['a continuation is prepared', (setup) => setup.session.setState({ preparingContinuation: true })],
    ['a media import runs', (setup) => (setup.importing = true)],
  ])('is refused with aborted while %s', async (_name, lock) => {
    const setup = await accountFor({ mode: 'byok', username: 'ada' });
    lock(setup);
    expect(() => setup.account.switchMode('vorn')).toThrow(expect.objectContaining({ code: 'aborted' }) as Error);
    expect(officialSettings(setup).mode).toBe('byok');
  });
});
