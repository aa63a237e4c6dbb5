import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLecturesGroup } from '../../bridge/files';
import { refuse } from '../../bridge/testing/fakeHost';
import { createSessionLink, type SessionLink } from '../../state/stores/session';
import { createRecovery, recoveredNotice, SECOND_PASS_AFTER_MS, type RecoveredNotice } from './recovery';
import { memoryVault, type MemoryVault } from './testing/memoryVault';
import { TEST_TEXTS } from './testing/writerHarness';

const RECORD = JSON.stringify({ version: 1, id: 'x', startedAt: 0, endedAt: 600_000, recovered: true, folder: null });
const SENTENCES = '{"t":"s","id":"a","startMs":0,"wallMs":1000,"source":"Before the crash.","paragraphStart":true}\n{"t":"s","id":"b","sta';

const recovered = (dir: string, extra: object = {}) => ({
  dir,
  folder: null,
  startedAt: 0,
  endedAt: 600_000,
  sentences: 1,
  audioOnly: false,
  ...extra,
});

let vault: MemoryVault;
let session: SessionLink;
let notices: RecoveredNotice[];
let logs: string[];
let touched: string[];
let currentVault: string | null;

function start() {
  const recovery = createRecovery({
    lectures: createLecturesGroup(vault.host),
    log: (level, message) => logs.push(`${level} ${message}`),
    clock: { now: () => Date.now() },
    timers: { setTimeout: (run, ms) => setTimeout(run, ms), clearTimeout: (handle) => clearTimeout(handle as number) },
    session,
    vault: () => currentVault,
    touchedDirs: () => touched,
    texts: TEST_TEXTS,
    notify: (notice) => notices.push(notice),
  });
  recovery.start();
  return recovery;
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
  vault = memoryVault();
  session = createSessionLink();
  notices = [];
  logs = [];
  touched = [];
  currentVault = vault.vault;
});
afterEach(() => vi.useRealTimers());

describe('start-up recovery', () => {
  it('repairs transcripts, files lectures into their folders and tells the user once', async () => {
    for (const dir of ['.vorn/recordings/a', '.vorn/recordings/b']) {
      vault.put(dir, 'lecture.json', RECORD);
      vault.put(dir, 'sentences.jsonl', SENTENCES);
    }
    vault.recoverAnswer([recovered('.vorn/recordings/a', { folder: 'Physics', endedAt: 900_000 }), recovered('.vorn/recordings/b'), { dir: 3 }]);
    start();
    await vi.advanceTimersByTimeAsync(0);
    expect(vault.file('Physics/a', 'transcript.md')).toContain('Before the crash.');
    expect(vault.file('.vorn/recordings/b', 'transcript.md')).toContain('Before the crash.');
    expect(notices).toEqual([{ count: 2, minutes: 25, continueDir: 'Physics/a' }]);
    expect(logs).toContain('info lecture.recovered count=2');
  });

  it('leaves directories this run touched to the writer', async () => {
    vault.put('.vorn/recordings/a', 'lecture.json', RECORD);
    touched = ['.vorn/recordings/a'];
    vault.recoverAnswer([recovered('.vorn/recordings/a', { folder: 'Physics' })]);
    start();
    await vi.advanceTimersByTimeAsync(0);
    expect(vault.host.calls.find((call) => call.command === 'lecture_recover')?.args['exclude']).toEqual(touched);
    expect(vault.dirs()).toEqual(['.vorn/recordings/a']);
    expect(vault.file('.vorn/recordings/a', 'transcript.md')).toBeUndefined();
  });

  it('waits until the session is idle, then runs a second pass 16 s later and no more', async () => {
    session.setState({ state: 'live' });
    start();
    await vi.advanceTimersByTimeAsync(0);
    expect(vault.host.commands()).toEqual([]);
    session.setState({ state: 'idle' });
    await vi.advanceTimersByTimeAsync(SECOND_PASS_AFTER_MS - 1);
    expect(vault.host.commands()).toEqual(['lecture_recover']);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(vault.host.commands()).toEqual(['lecture_recover', 'lecture_recover']);
    expect(notices).toEqual([]);
  });

  it('skips the second pass when the vault was recording meanwhile', async () => {
    start();
    await vi.advanceTimersByTimeAsync(0);
    session.setState({ state: 'live' });
    session.setState({ state: 'idle' });
    await vi.advanceTimersByTimeAsync(SECOND_PASS_AFTER_MS * 2);
    expect(vault.host.commands()).toEqual(['lecture_recover']);
  });

  it('says nothing when the vault changed while it ran', async () => {
    vault.put('.vorn/recordings/a', 'lecture.json', RECORD);
    vault.host.answer('lecture_recover', () => {
      currentVault = '/elsewhere';
      return [recovered('.vorn/recordings/a', { sentences: 0, audioOnly: true })];
    });
    start();
    await vi.advanceTimersByTimeAsync(0);
    expect(notices).toEqual([]);
  });

  it('logs a host that cannot recover and goes on', async () => {
    vault.host.answer('lecture_recover', () => refuse('lecture.not_implemented'));
    start();
    await vi.advanceTimersByTimeAsync(0);
    expect(logs).toContain('warn lecture.recover failed: lecture.not_implemented');
    expect(notices).toEqual([]);
  });

  it('counts minutes as the rounded sum, at least one, and offers the latest lecture with sentences', () => {
    expect(recoveredNotice([recovered('a', { startedAt: 0, endedAt: 10_000, sentences: 0 })])).toEqual({ count: 1, minutes: 1, continueDir: null });
    expect(
      recoveredNotice([recovered('a', { startedAt: 0, endedAt: 90_000 }), recovered('b', { startedAt: 0, endedAt: 100_000, sentences: 0 })]),
    ).toEqual({ count: 2, minutes: 3, continueDir: 'a' });
  });
});
