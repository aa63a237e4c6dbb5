import { parseStoredJson } from '../../base/storedJson';
import type { AppStateGroup } from '../../bridge/platform';
import type { GatewayClient } from '../../gateway';
import type { TimerHandle } from '../environment';
import { BUILTIN_MODEL_DEFAULTS, type ModelDefaults } from './modelDefaults';
import { mergeCatalogue, readCatalogue, type CatalogueUpdate } from './readCatalogue';

// The catalogue the gateway publishes is fetched at most once a day (checked
// every hour) and kept as an app-state blob, so a start without network still
// has the last one. Every failure is silent: the built-in record always works.

export const CATALOGUE_BLOB = 'model-defaults';
const CHECK_EVERY_MS = 60 * 60 * 1000;
const FETCH_EVERY_MS = 24 * 60 * 60 * 1000;

interface StoredCatalogue {
  readonly v: 1;
  readonly etag: string | null;
  /** Wall time of the last answer, Unix milliseconds. */
  readonly fetchedAt: number;
  readonly data: CatalogueUpdate;
}

export interface CatalogueRefreshOptions {
  readonly appState: Pick<AppStateGroup, 'load' | 'save'>;
  /** The client of the gateway that publishes the catalogue, or null when none is configured. */
  readonly gateway: () => Pick<GatewayClient, 'modelDefaults'> | null;
  readonly clock: {
    /** Wall time, Unix milliseconds. */
    now(): number;
    setTimeout(callback: () => void, ms: number): TimerHandle;
    clearTimeout(handle: TimerHandle): void;
  };
  readonly onChange?: (catalogue: ModelDefaults) => void;
}

export interface CatalogueRefresh {
  current(): ModelDefaults;
  /** Reads the stored catalogue, checks the gateway now and then every hour. */
  start(): Promise<void>;
  /** Checks the gateway unless the last answer is less than a day old. */
  check(): Promise<void>;
  stop(): void;
}

export function createCatalogueRefresh(options: CatalogueRefreshOptions): CatalogueRefresh {
  let catalogue = BUILTIN_MODEL_DEFAULTS;
  let stored: StoredCatalogue | null = null;
  let timer: TimerHandle | null = null;
  let stopped = false;
  const stopping = new AbortController();

  const apply = (next: StoredCatalogue) => {
    stored = next;
    catalogue = mergeCatalogue(next.data);
    options.onChange?.(catalogue);
  };

  const save = async (next: StoredCatalogue) => {
    try {
      await options.appState.save(CATALOGUE_BLOB, JSON.stringify(next));
    } catch {
      // The catalogue in memory still applies; the next start asks again.
    }
  };

  const check = async () => {
    const gateway = options.gateway();
    const now = options.clock.now();
    if (gateway === null || (stored !== null && now - stored.fetchedAt < FETCH_EVERY_MS)) return;
    const answer = await fetchCatalogue(gateway, stored?.etag ?? null, stopping.signal);
    if (stopped || answer === null) return;
    if (answer.kind === 'unchanged') {
      if (stored === null) return;
      stored = { ...stored, fetchedAt: now };
      await save(stored);
      return;
    }
    const next: StoredCatalogue = { v: 1, etag: answer.etag, fetchedAt: now, data: answer.update };
    apply(next);
    await save(next);
  };

  const schedule = () => {
    if (stopped) return;
    timer = options.clock.setTimeout(() => {
      void check().finally(schedule);
    }, CHECK_EVERY_MS);
  };

  return {
    current: () => catalogue,
    async start() {
      const blob = await readStored(options.appState);
      if (blob !== null && !stopped) apply(blob);
      await check();
      schedule();
    },
    check,
    stop() {
      stopped = true;
      stopping.abort();
      if (timer !== null) options.clock.clearTimeout(timer);
    },
  };
}

type Answer = { readonly kind: 'unchanged' } | { readonly kind: 'new'; readonly etag: string | null; readonly update: CatalogueUpdate };

/** The gateway's answer (the client refuses redirects and caching, and gives up after 10 s); null on any failure. */
async function fetchCatalogue(gateway: Pick<GatewayClient, 'modelDefaults'>, etag: string | null, signal: AbortSignal): Promise<Answer | null> {
  try {
    const answer = await gateway.modelDefaults(etag, { signal });
    if (!answer.changed) return { kind: 'unchanged' };
    const update = readCatalogue(answer.data);
    return update === null ? null : { kind: 'new', etag: answer.etag, update };
  } catch {
    return null;
  }
}

async function readStored(appState: Pick<AppStateGroup, 'load'>): Promise<StoredCatalogue | null> {
  let text: string | null;
  try {
    text = await appState.load(CATALOGUE_BLOB);
  } catch {
    return null;
  }
  if (text === null) return null;
  const parsed = parseStoredJson(text);
  if (!parsed.ok || typeof parsed.value !== 'object' || parsed.value === null) return null;
  const blob = parsed.value as Record<string, unknown>;
  const data = readCatalogue(blob['data']);
  if (blob['v'] !== 1 || data === null || typeof blob['fetchedAt'] !== 'number' || !Number.isFinite(blob['fetchedAt'])) return null;
  return { v: 1, etag: typeof blob['etag'] === 'string' ? blob['etag'] : null, fetchedAt: blob['fetchedAt'], data };
}
