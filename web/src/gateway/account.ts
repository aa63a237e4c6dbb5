import type { Log } from '../bridge/events';
import type { SecretsGroup } from '../bridge/platform';
import type { SettingsStore, UsageMode } from '../state/settings';
import { isSessionIdle, type SessionLink } from '../state/stores/session';
import type { RequestOptions } from './client';
import { GatewayError } from './gatewayError';
import { TOKEN_SECRET_ID, type OfficialGateway } from './official';
import { resetOfficialStore } from './officialStore';

// The service-mode account as the rest of the interface changes it: the gateway's
// model list, signing out locally, noticing a token that vanished, and switching
// between own keys and the service.

export interface AccountOptions {
  readonly official: OfficialGateway;
  readonly settings: SettingsStore;
  readonly secrets: Pick<SecretsGroup, 'get'>;
  readonly session: SessionLink;
  /** A media import is running, stopping or being prepared. */
  readonly importing: () => boolean;
  readonly log: Log;
}

export interface Account {
  /** Loads the gateway's models when none are loaded yet, or always with `force`. */
  refreshModels(force: boolean, options?: RequestOptions): Promise<void>;
  /** Back to own keys, no user, no model; the store starts over for the next account. */
  signOut(): void;
  /** Signs out locally when a user is set but the token is gone and nothing records. */
  checkToken(): Promise<void>;
  /** Refused with `aborted` while the account changes or a recording or import is under way. */
  switchMode(mode: UsageMode): void;
}

export function createAccount(options: AccountOptions): Account {
  const { official, settings, log } = options;
  const officialSettings = () => settings.store.getState().settings.official;

  const recording = () => {
    const state = options.session.getState();
    return !isSessionIdle(state.state) || state.stopping || state.preparingContinuation;
  };

  const refreshModels = async (force: boolean, requestOptions?: RequestOptions) => {
    if (!official.serviceMode()) return;
    if (!force && official.store.getState().models !== null) return;
    const generation = official.generations.current();
    const models = await official.client().models(requestOptions);
    if (!official.generations.owns(generation)) return;
    official.store.setState({ models });
    const current = officialSettings().model;
    const model = models.includes(current) ? current : (models[0] ?? '');
    if (model !== current) settings.update({ official: { model } });
  };

  const signOut = () => {
    settings.update({ official: { mode: 'byok', username: null, model: '' } });
    official.generations.advance();
    resetOfficialStore(official.store);
  };

  const checkToken = async () => {
    if (officialSettings().username === null) return;
    const generation = official.generations.current();
    let token: string | null;
    try {
      token = await options.secrets.get(TOKEN_SECRET_ID);
    } catch {
      // An unreadable credential store says nothing about the token: keep the sign-in.
      return;
    }
    if ((token ?? '') !== '' || !official.generations.owns(generation) || recording()) return;
    signOut();
    log('info', 'official.token_missing_signed_out');
  };

  const switchMode = (mode: UsageMode) => {
    if (official.store.getState().changingAccount || recording() || options.importing()) {
      throw new GatewayError('aborted', { message: 'aborted: usage mode is locked now' });
    }
    if (officialSettings().mode === mode) return;
    settings.update({ official: { mode } });
    log('info', `official.mode ${mode}`);
  };

  return { refreshModels, signOut, checkToken, switchMode };
}
