import { createStore, type StoreApi } from 'zustand/vanilla';
import { isBlockedCode, type BlockedCode, type GatewayErrorCode } from './gatewayError';
import type { GatewayOutcome } from './operation';

// The account state of service mode, one store per window: whether the gateway
// answers, the last failure, a blocked account, the gateway's models, the usage
// meter's verdict, and whether the service finds this version too old.

export type Reach = 'unknown' | 'ok' | 'unreachable';

/** The recognition usage meter's status while a service session runs. */
export interface MeterStatus {
  readonly verdict: 'ok' | 'offline';
  readonly offline: boolean;
}

export interface OfficialState {
  readonly changingAccount: boolean;
  readonly reach: Reach;
  readonly blocked: BlockedCode | null;
  readonly lastError: GatewayErrorCode | null;
  /** The gateway's model ids; null until loaded. */
  readonly models: readonly string[] | null;
  readonly meter: MeterStatus | null;
  /** null, or the oldest version the service still serves (empty when it did not say). */
  readonly outdated: string | null;
}

export type OfficialStore = StoreApi<OfficialState>;

export const INITIAL_OFFICIAL_STATE: OfficialState = Object.freeze({
  changingAccount: false,
  reach: 'unknown',
  blocked: null,
  lastError: null,
  models: null,
  meter: null,
  outdated: null,
});

export function createOfficialStore(): OfficialStore {
  return createStore<OfficialState>(() => INITIAL_OFFICIAL_STATE);
}

export function resetOfficialStore(store: OfficialStore): void {
  store.setState(INITIAL_OFFICIAL_STATE, true);
}

/** The change an outcome of a gateway request makes to the store. */
export function changeForOutcome(state: OfficialState, outcome: GatewayOutcome): Partial<OfficialState> {
  if (outcome.ok) return { reach: 'ok', lastError: null };
  const { code, minVersion } = outcome.error;
  return {
    lastError: code,
    reach: reachAfter(state.reach, code),
    ...(isBlockedCode(code) ? { blocked: code } : {}),
    ...(code === 'client.outdated' ? { outdated: minVersion ?? state.outdated ?? '' } : {}),
  };
}

function reachAfter(reach: Reach, code: GatewayErrorCode): Reach {
  if (code === 'network' || code === 'timeout') return 'unreachable';
  // Neither says anything about the service: one is local, the other may be a proxy's.
  if (code === 'auth.missing' || code === 'protocol') return reach;
  return 'ok';
}

export function applyOutcome(store: OfficialStore, outcome: GatewayOutcome): void {
  store.setState((state) => changeForOutcome(state, outcome));
}
