import type { LogLevel } from '../../bridge/events';
import type { Clock } from '../../bridge/platform';
import type { FileTrouble, LectureRecord } from './lectureRecord';
import { BUSY, classifyFailure } from './writeFailure';

// One write of a lecture file, judged: "ok"; "retry" when the file is held by
// another program or the folder cannot take it right now (rows then wait in the
// backlog); "failed" when the request itself cannot succeed, which ends saving
// for that lecture.

export type Attempt = 'ok' | 'retry' | 'failed';

const SLOW_MS = 5000;
const BUSY_NOTICE_AFTER = 4;

// A lecture whose directory vanished, a vault that went away or a full disk may all
// come back (the folder restored, space freed): the rows are kept and tried again.
// Only a request the host will never accept ends saving.
const FINAL_CODES = ['lecture.bad_path', 'lecture.bad_file', 'lecture.too_large'];

export interface AttemptDeps {
  readonly clock: Clock;
  readonly log: (level: LogLevel, message: string) => void;
  readonly report: (code: string) => void;
}

export function createAttempts(deps: AttemptDeps) {
  const { clock, log, report } = deps;

  function fail(record: LectureRecord, code: string): void {
    if (record.failed) return;
    record.failed = true;
    log('warn', `record failed: ${code}`);
    report(code);
  }

  // Each file keeps its own streak, so a file that stays held is noticed even while
  // the others are written; the notice is shown once while any file is in trouble.
  function troubleOf(record: LectureRecord, file: string): FileTrouble {
    const known = record.trouble.get(file);
    if (known) return known;
    const fresh: FileTrouble = { busy: 0, busyReported: false, troubleReported: false };
    record.trouble.set(file, fresh);
    return fresh;
  }

  const anyReported = (record: LectureRecord, kind: 'busyReported' | 'troubleReported') =>
    [...record.trouble.values()].some((trouble) => trouble[kind]);

  function onBusy(record: LectureRecord, file: string): void {
    const trouble = troubleOf(record, file);
    trouble.busy += 1;
    log('warn', `record write busy: count=${trouble.busy}`);
    if (trouble.busy < BUSY_NOTICE_AFTER || anyReported(record, 'busyReported')) return;
    trouble.busyReported = true;
    report(BUSY);
  }

  function onTrouble(record: LectureRecord, file: string, code: string): void {
    const trouble = troubleOf(record, file);
    trouble.busy = 0;
    log('warn', `record write failed: ${code}`);
    if (anyReported(record, 'troubleReported')) return;
    trouble.troubleReported = true;
    report(code);
  }

  async function attempt(record: LectureRecord, file: string, write: () => Promise<unknown>): Promise<Attempt> {
    const started = clock.now();
    const outcome = await write().then(
      () => null,
      (failure: unknown) => classifyFailure(failure),
    );
    const elapsed = clock.now() - started;
    if (elapsed >= SLOW_MS) log('warn', `record write slow ms=${elapsed}`);
    if (outcome === null) {
      record.trouble.delete(file);
      return 'ok';
    }
    if (outcome.kind === 'busy') {
      onBusy(record, file);
      return 'retry';
    }
    if (FINAL_CODES.includes(outcome.code)) {
      fail(record, outcome.code);
      return 'failed';
    }
    onTrouble(record, file, outcome.code);
    return 'retry';
  }

  return { attempt, fail };
}

export type Attempts = ReturnType<typeof createAttempts>;
