import { describe, expect, it } from 'vitest';
import { memoryAppState } from './testing/memoryAppState';
import { createUsageOutbox, OUTBOX_BLOB, outboxText, readOutbox, type OutboxEntry } from './usageOutbox';

const NOW = Date.UTC(2026, 11, 18, 9, 0, 0);
const DAY = 24 * 3600_000;

const entry = (session: string, seq: number, t = NOW - 1000, extra: Partial<OutboxEntry> = {}): OutboxEntry => ({
  session,
  seq,
  seconds: 12.3,
  final: false,
  requestId: `req-${session}-${seq}`,
  t,
  ...extra,
});

const blob = (items: unknown[], v: unknown = 1) => JSON.stringify({ v, items });

describe('the usage outbox as stored', () => {
  it.each<{ name: string; text: string | null; sessions: string[] }>([
    { name: 'nothing stored', text: null, sessions: [] },
    { name: 'not JSON', text: '{"v":1,', sessions: [] },
    { name: 'another version', text: blob([entry('a', 1)], 2), sessions: [] },
    { name: 'items not a list', text: JSON.stringify({ v: 1, items: {} }), sessions: [] },
    { name: 'a good entry with tokens', text: blob([entry('a', 1, NOW - 1000, { outputTokens: 40 })]), sessions: ['a'] },
    { name: 'an empty session id', text: blob([entry('', 1)]), sessions: [] },
    { name: 'a session id of 65 characters', text: blob([entry('s'.repeat(65), 1)]), sessions: [] },
    { name: 'a session id of 64 characters', text: blob([entry('s'.repeat(64), 1, NOW, { requestId: 'r' })]), sessions: ['s'.repeat(64)] },
    { name: 'an empty request id', text: blob([entry('a', 1, NOW, { requestId: '' })]), sessions: [] },
    { name: 'a fractional sequence', text: blob([entry('a', 1.5)]), sessions: [] },
    { name: 'negative seconds', text: blob([entry('a', 1, NOW, { seconds: -1 })]), sessions: [] },
    { name: 'fractional tokens', text: blob([entry('a', 1, NOW, { outputTokens: 2.5 })]), sessions: [] },
    { name: 'final not a flag', text: blob([{ ...entry('a', 1), final: 'yes' }]), sessions: [] },
    { name: 'a bad entry beside a good one', text: blob([null, entry('b', 1)]), sessions: ['b'] },
    { name: 'just under 30 days old', text: blob([entry('a', 1, NOW - 30 * DAY + 1000)]), sessions: ['a'] },
    { name: 'older than 30 days', text: blob([entry('a', 1, NOW - 30 * DAY - 1000)]), sessions: [] },
  ])('$name', ({ text, sessions }) => {
    expect(readOutbox(text, NOW).map((item) => item.session)).toEqual(sessions);
  });

  it('keeps the report with the highest sequence of each session', () => {
    const read = readOutbox(blob([entry('a', 3), entry('a', 5), entry('a', 4), entry('b', 1)]), NOW);
    expect(read.map((item) => `${item.session}:${item.seq}`)).toEqual(['a:5', 'b:1']);
  });

  it('saves the newest 50 only', () => {
    const entries = Array.from({ length: 60 }, (_, i) => entry(`s${i}`, 1, NOW - i * 1000));
    const saved = readOutbox(outboxText(entries), NOW);
    expect(saved).toHaveLength(50);
    expect(saved.map((item) => item.session)).not.toContain('s50');
    expect(saved.map((item) => item.session)).toContain('s49');
  });
});

describe('the usage outbox in use', () => {
  it('a later report replaces an earlier one; an acknowledged earlier one leaves the later in place', async () => {
    const appState = memoryAppState();
    const outbox = createUsageOutbox(appState, () => NOW);
    // Not awaited one by one: changes must not overwrite each other.
    await Promise.all([outbox.put(entry('a', 1)), outbox.put(entry('b', 1, NOW - 5000)), outbox.put(entry('a', 2))]);
    expect((await outbox.pending()).map((item) => `${item.session}:${item.seq}`)).toEqual(['b:1', 'a:2']);
    await outbox.put(entry('a', 1));
    await outbox.remove('a', 1);
    expect((await outbox.pending()).map((item) => `${item.session}:${item.seq}`)).toEqual(['b:1', 'a:2']);
    await outbox.remove('a', 2);
    await outbox.remove('b', 1);
    expect(await outbox.pending()).toEqual([]);
    expect(appState.blobs.has(OUTBOX_BLOB)).toBe(false);
  });
});
