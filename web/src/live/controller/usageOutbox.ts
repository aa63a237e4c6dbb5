import { parseStoredJson } from '../../base/storedJson';
import type { AppStateGroup } from '../../bridge/platform';
import type { UsageReport } from '../../gateway';

// Usage reports of service mode wait on disk until the gateway has taken them, so
// usage recorded while offline (or before a crash) is still reported later. One
// entry per recording session: a later report of a session carries all of its
// usage and replaces the earlier one.

export const OUTBOX_BLOB = 'official-usage';
const MAX_AGE_MS = 30 * 24 * 3600_000;
const MAX_ENTRIES = 50;
const MAX_ID_CHARS = 64;

export interface OutboxEntry extends UsageReport {
  /** Wall time the report was made. */
  readonly t: number;
}

/** The entries of a stored blob that are well formed and younger than 30 days. */
export function readOutbox(text: string | null, wallNow: number): OutboxEntry[] {
  if (text === null) return [];
  const parsed = parseStoredJson(text);
  if (!parsed.ok || !isRecord(parsed.value) || parsed.value['v'] !== 1 || !Array.isArray(parsed.value['items'])) return [];
  const entries = parsed.value['items'].map(readEntry).filter((entry): entry is OutboxEntry => entry !== null);
  return latestPerSession(entries.filter((entry) => wallNow - entry.t <= MAX_AGE_MS));
}

/** The blob for `entries`: the newest 50. */
export function outboxText(entries: readonly OutboxEntry[]): string {
  const newest = [...entries].sort((a, b) => b.t - a.t).slice(0, MAX_ENTRIES);
  return JSON.stringify({ v: 1, items: newest });
}

function readEntry(value: unknown): OutboxEntry | null {
  if (!isRecord(value)) return null;
  const { session, seq, seconds, outputTokens, final, requestId, t } = value;
  if (!isId(session) || !isId(requestId) || typeof final !== 'boolean') return null;
  if (!Number.isSafeInteger(seq) || (seq as number) < 0) return null;
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds < 0) return null;
  if (typeof t !== 'number' || !Number.isFinite(t)) return null;
  const tokens = outputTokens === undefined ? undefined : Number.isSafeInteger(outputTokens) && (outputTokens as number) >= 0 ? (outputTokens as number) : null;
  if (tokens === null) return null;
  return { session, seq: seq as number, seconds, ...(tokens === undefined ? {} : { outputTokens: tokens }), final, requestId, t };
}

function latestPerSession(entries: readonly OutboxEntry[]): OutboxEntry[] {
  const bySession = new Map<string, OutboxEntry>();
  for (const entry of entries) {
    const held = bySession.get(entry.session);
    if (held === undefined || entry.seq > held.seq) bySession.set(entry.session, entry);
  }
  return [...bySession.values()];
}

const isId = (value: unknown): value is string => typeof value === 'string' && value.length >= 1 && value.length <= MAX_ID_CHARS;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export interface UsageOutbox {
  /** Keeps `entry` unless its session already waits with a later report. */
  put(entry: OutboxEntry): Promise<void>;
  /** Forgets the report `seq` of `session` once the gateway took it (a later one stays). */
  remove(session: string, seq: number): Promise<void>;
  /** The waiting reports, oldest first. */
  pending(): Promise<OutboxEntry[]>;
}

/** The outbox in the app-state blob; changes run one after another so none is lost. */
export function createUsageOutbox(appState: Pick<AppStateGroup, 'load' | 'save'>, wallNow: () => number): UsageOutbox {
  let queue: Promise<unknown> = Promise.resolve();
  const load = async () => readOutbox(await appState.load(OUTBOX_BLOB), wallNow());
  const change = (edit: (entries: OutboxEntry[]) => OutboxEntry[]): Promise<void> => {
    const next = queue.then(async () => {
      const entries = edit(await load());
      await appState.save(OUTBOX_BLOB, entries.length === 0 ? null : outboxText(entries));
    });
    queue = next.catch(() => undefined);
    return next;
  };
  return {
    put: (entry) => change((entries) => latestPerSession([...entries, entry])),
    remove: (session, seq) => change((entries) => entries.filter((entry) => entry.session !== session || entry.seq > seq)),
    pending: async () => {
      await queue;
      return (await load()).sort((a, b) => a.t - b.t);
    },
  };
}
