import assert from 'node:assert/strict';
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { appendFileSync, mkdtempSync, readFileSync, realpathSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, afterEach, before, describe, test } from 'node:test';
import type { SavedLecture } from '../web/src/live/persist/readLecture.ts';
import { createRecovery } from '../web/src/live/persist/recovery.ts';
import { createSessionLink } from '../web/src/state/stores/session.ts';
import { startHost, type RunningHost } from './host.ts';
import { manualTimers, readLectureDir, runWriter, sentence, TEXTS, type WriterRun } from './lectureWriter.ts';

// The lecture writer against the real host and real files in a real vault, through
// the faults a user meets: a file held by another program, a full disk, the vault
// folder taken away during a recording, and a host killed mid-recording.

const ids = (saved: SavedLecture | null) => saved?.lines.map((line) => line.id);

/** Holds an exclusive lock on `file` from another process until released. */
async function holdLock(file: string): Promise<{ release(): Promise<void> }> {
  // "-o": the lock stays with flock itself, so killing it frees the file.
  const child: ChildProcess = spawn('flock', ['-x', '-o', file, '-c', 'echo locked; exec sleep 600'], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise<void>((resolve, reject) => {
    child.once('error', reject);
    createInterface({ input: child.stdout! }).once('line', () => resolve());
  });
  return {
    release: () =>
      new Promise<void>((resolve) => {
        child.once('exit', () => resolve());
        child.kill('SIGKILL');
      }),
  };
}

/** Commits `count` sentences named `prefix`0.. (each `padding` characters longer) and waits for their writes. */
async function record(run: WriterRun, prefix: string, count: number, padding = 0): Promise<void> {
  for (let i = 0; i < count; i += 1) {
    run.commit(sentence(`${prefix}${i}`, `Sentence ${prefix}${i} of the lecture.${' and so on'.repeat(padding / 10)}`));
  }
  await run.writer.idle();
}

describe('saving a lecture through the real host', () => {
  let host: RunningHost;
  let scratch: string;
  let run: WriterRun | null = null;

  before(async () => {
    host = await startHost();
    scratch = realpathSync(mkdtempSync(join(tmpdir(), 'vorn-e2e-persist-')));
  });
  afterEach(() => {
    run?.stop();
    run = null;
  });
  after(async () => {
    await host?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  const newVault = (name: string) => {
    const vault = join(scratch, name);
    spawnSync('mkdir', ['-p', vault]);
    return vault;
  };

  const liveRun = async (vault: string) => {
    run = runWriter(host, vault);
    run.setState('connecting');
    run.setState('live');
    await record(run, 'a', 1);
    const location = run.writer.location();
    assert.ok(location.ok, 'the lecture has a directory');
    return join(vault, location.value);
  };

  test('rows wait while another program holds the files, and all go in once they are free', async () => {
    const lectureDir = await liveRun(newVault('held'));
    const current = run!;
    await current.tick();
    const locks = [await holdLock(join(lectureDir, 'sentences.jsonl')), await holdLock(join(lectureDir, 'transcript.md'))];
    try {
      await record(current, 'b', 3);
      for (let i = 0; i < 4; i += 1) await current.tick();
      assert.deepEqual(ids(readLectureDir(lectureDir)), ['a0']);
      assert.deepEqual(current.reports, ['lecture.busy']);
    } finally {
      for (const lock of locks) await lock.release();
    }
    await current.tick();
    assert.deepEqual(ids(readLectureDir(lectureDir)), ['a0', 'b0', 'b1', 'b2']);
    assert.match(readFileSync(join(lectureDir, 'transcript.md'), 'utf8'), /Sentence b2 of the lecture\./);
    assert.deepEqual(current.reports, ['lecture.busy']);
  });

  test('the vault folder taken away during a recording: rows wait and go in when it is back', async () => {
    const vault = newVault('moved-away');
    const lectureDir = await liveRun(vault);
    const current = run!;
    renameSync(vault, `${vault}.trashed`);
    await record(current, 'b', 2);
    await current.tick();
    await current.tick();
    // The host finds no vault at that path any more; that is worth a notice, not the end of saving.
    assert.deepEqual(current.reports, ['lecture.bad_vault']);
    renameSync(`${vault}.trashed`, vault);
    await current.tick();
    assert.deepEqual(ids(readLectureDir(lectureDir)), ['a0', 'b0', 'b1']);
    current.setState('idle');
    await current.writer.idle();
    assert.equal(typeof readLectureDir(lectureDir)?.endedAt, 'number');
  });

  test('a full disk: rows wait, the notice comes once, and nothing is lost when space is back', async (t) => {
    const vault = newVault('small');
    const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=256k', 'tmpfs', vault]).status === 0;
    if (!mounted) return t.skip('mounting a small folder needs root');
    try {
      const lectureDir = await liveRun(vault);
      const current = run!;
      await current.tick();
      const filler = join(vault, 'filler');
      fillUp(filler);
      // Rows larger than a page of the file system, so that appending needs space.
      await record(current, 'b', 5, 5000);
      await current.tick();
      await current.tick();
      assert.deepEqual(ids(readLectureDir(lectureDir)), ['a0']);
      assert.deepEqual(current.reports, ['lecture.write_failed']);
      rmSync(filler);
      await current.tick();
      assert.deepEqual(ids(readLectureDir(lectureDir)), ['a0', 'b0', 'b1', 'b2', 'b3', 'b4']);
      assert.match(readFileSync(join(lectureDir, 'transcript.md'), 'utf8'), /Sentence b4/);
    } finally {
      run?.stop();
      run = null;
      spawnSync('umount', [vault]);
    }
  });
});

/** Waits until `condition` holds; the test's own timeout bounds the wait. */
async function until(condition: () => boolean): Promise<void> {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 10));
}

/** Writes into `file` until the file system has no room left. */
function fillUp(file: string): void {
  const block = Buffer.alloc(4096, 120);
  writeFileSync(file, '');
  for (;;) {
    try {
      appendFileSync(file, block);
    } catch {
      break;
    }
  }
  // What is left is less than a block; take it too.
  for (;;) {
    try {
      appendFileSync(file, 'x');
    } catch {
      return;
    }
  }
}

describe('a host killed mid-recording', () => {
  let scratch: string;
  const hosts: RunningHost[] = [];

  before(() => {
    scratch = realpathSync(mkdtempSync(join(tmpdir(), 'vorn-e2e-crash-')));
  });
  after(async () => {
    for (const host of hosts) await host.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  test('leaves a lecture that reads back whole, loses only a torn line, and continues', async () => {
    const first = await startHost();
    hosts.push(first);
    const before = runWriter(first, scratch);
    before.setState('connecting');
    before.setState('live');
    await record(before, 'a', 3);
    await before.tick();
    const location = before.writer.location();
    assert.ok(location.ok);
    const dir = location.value;
    const lectureDir = join(scratch, dir);
    await first.crash();
    before.stop();
    // The power went out in the middle of the next row.
    appendFileSync(join(lectureDir, 'sentences.jsonl'), '{"t":"s","id":"torn","startMs":0,"wal');
    const record0 = readFileSync(join(lectureDir, 'lecture.json'), 'utf8');

    const second = await startHost();
    hosts.push(second);
    const after = runWriter(second, scratch);
    const logs: string[] = [];
    const recovery = createRecovery({
      lectures: after.lectures,
      log: (level, message) => logs.push(`${level} ${message}`),
      clock: { now: () => Date.now() },
      timers: manualTimers(),
      session: createSessionLink(),
      vault: () => scratch,
      touchedDirs: () => after.writer.touchedDirs(scratch),
      texts: TEXTS,
      notify: () => assert.fail('nothing to recover yet'),
    });
    recovery.start();
    const prepared = await after.writer.prepareContinue(dir);
    assert.ok(prepared.ok, prepared.ok ? '' : prepared.code);
    assert.deepEqual(ids(prepared.value.saved), ['a0', 'a1', 'a2']);
    assert.equal(readFileSync(join(lectureDir, 'lecture.json'), 'utf8'), record0, 'reading back rewrites nothing');

    after.setState('connecting');
    await after.writer.prepareAudio();
    after.setState('live');
    await record(after, 'b', 1);
    await after.tick();
    after.setState('idle');
    await after.writer.idle();
    after.stop();
    assert.deepEqual(ids(readLectureDir(lectureDir)), ['a0', 'a1', 'a2', prepared.value.gap.id, 'b0']);
    // A host without recovery yet answers so; the page logs it and goes on.
    await until(() => logs.length > 0);
    assert.match(logs[0] ?? '', /^(info lecture\.recovered count=0|warn lecture\.recover failed: lecture\.not_implemented)$/);
  });
});
