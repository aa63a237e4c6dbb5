import type { Log } from '../bridge/events';
import type { SecretsGroup } from '../bridge/platform';
import type { Settings } from '../state/settings';
import { createChatFetch } from './chatFetch';
import { createGatewayClient, type GatewayClient } from './client';
import { GatewayError } from './gatewayError';
import { createAccountGenerations, sameGeneration, type AccountGenerations, type Generation } from './generation';
import { createInstallId } from './installId';
import type { GatewayHooks, GatewayOutcome, GatewayRuntime } from './operation';
import { applyOutcome, createOfficialStore, type OfficialStore } from './officialStore';
import { resolveGatewayOrigin, type OriginConfig } from './origin';
import type { FetchLike } from './send';
import { realTimers, type GatewayTimers } from './timers';

// The window's service-mode wiring: the official store, the account generations,
// the gateway client of the current generation and the chat clients' fetch.

export const TOKEN_SECRET_ID = 'vorn:official:token';
const UNKNOWN_VERSION = '0.0.0';

export interface OfficialGatewayOptions extends OriginConfig {
  readonly settings: () => Pick<Settings, 'official'>;
  readonly secrets: Pick<SecretsGroup, 'get' | 'set'>;
  /** The application's version as the shell reports it. */
  readonly appVersion: () => Promise<string>;
  readonly log: Log;
  readonly countError?: (kind: 'gw', code: string) => void;
  readonly fetch?: FetchLike;
  readonly timers?: GatewayTimers;
  /** Random UUIDs: request ids and a new install id. */
  readonly newId?: () => string;
}

export interface OfficialGateway {
  readonly store: OfficialStore;
  readonly generations: AccountGenerations;
  /** The gateway origin in use, or null when none is configured. */
  origin(): string | null;
  /** Service mode is chosen and an account is signed in. */
  serviceMode(): boolean;
  /** The client of the current account generation; a new one after every change of account. */
  client(): GatewayClient;
  /** The fetch for the chat clients. */
  readonly chatFetch: FetchLike;
  /** Applies an outcome to the store while `generation` is still current. */
  report(generation: Generation, outcome: GatewayOutcome): void;
}

export function createOfficialGateway(options: OfficialGatewayOptions): OfficialGateway {
  const store = createOfficialStore();
  const newId = options.newId ?? (() => crypto.randomUUID());
  const origin = () => resolveGatewayOrigin(options.settings().official.devGatewayUrl, options);
  const generations = createAccountGenerations(() => ({ username: options.settings().official.username, origin: origin() }));
  const installId = createInstallId(options.secrets, options.log, newId);
  const version = memo(() => options.appVersion().then(usableVersion, () => UNKNOWN_VERSION));
  const runtime: GatewayRuntime = {
    fetch: options.fetch ?? ((input, init) => fetch(input, init)),
    timers: options.timers ?? realTimers,
    log: options.log,
    ...(options.countError === undefined ? {} : { countError: options.countError }),
  };
  const report = (generation: Generation, outcome: GatewayOutcome) => {
    if (generations.owns(generation)) applyOutcome(store, outcome);
  };

  const hooksFor = (generation: Generation): GatewayHooks => ({
    baseUrl: () => generation.origin,
    installId,
    version,
    token: async () => {
      const token = await options.secrets.get(TOKEN_SECRET_ID);
      if (!generations.owns(generation)) throw new GatewayError('aborted', { message: 'aborted: account changed' });
      return token;
    },
    newRequestId: newId,
    blocked: () => (generations.owns(generation) ? store.getState().blocked : 'aborted'),
    onOutcome: (outcome) => report(generation, outcome),
  });

  let built: { generation: Generation; client: GatewayClient } | null = null;
  const client = () => {
    const generation = generations.current();
    if (built === null || !sameGeneration(built.generation, generation)) {
      built = { generation, client: createGatewayClient(hooksFor(generation), runtime) };
    }
    return built.client;
  };

  const serviceMode = () => {
    const { mode, username } = options.settings().official;
    return mode === 'vorn' && username !== null;
  };
  const chatFetch = createChatFetch({
    ...runtime,
    serviceMode,
    origin,
    generations,
    blocked: () => store.getState().blocked,
    installId,
    version,
    newRequestId: newId,
    report,
  });

  return { store, generations, origin, serviceMode, client, chatFetch, report };
}

function usableVersion(version: unknown): string {
  return typeof version === 'string' && /^[\x21-\x7e]{1,64}$/.test(version) ? version : UNKNOWN_VERSION;
}

function memo<T>(make: () => Promise<T>): () => Promise<T> {
  let value: Promise<T> | null = null;
  return () => (value ??= make());
}
