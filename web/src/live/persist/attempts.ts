import type { LogLevel } from '../../bridge/events';
import type { Clock } from '../../bridge/platform';
import type { LectureRecord } from './lectureRecord';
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

  function onBusy(record: LectureRecord): void {
    record.busyStreak += 1;
    log('warn', `record write busy: count=${record.busyStreak}`);
    if (record.busyStreak >= BUSY_NOTICE_AFTER && !record.busyReported) {
      record.busyReported = true;
      report(BUSY);
    }
  }

  function onTrouble(record: LectureRecord, code: string): void {
    record.busyStreak = 0;
    log('warn', `record write failed: ${code}`);
    if (record.troubleReported) return;
    record.troubleReported = true;
    report(code);
  }

  async function attempt(record: LectureRecord, write: () => Promise<unknown>): Promise<Attempt> {
    const started = clock.now();
    const outcome = await write().then(
      () => null,
      (failure: unknown) => classifyFailure(failure),
    );
    const elapsed = clock.now() - started;
    if (elapsed >= SLOW_MS) log('warn', `record write slow ms=${elapsed}`);
    if (outcome === null) {
      record.busyStreak = 0;
      record.busyReported = false;
      record.troubleReported = false;
      return 'ok';
    }
    if (outcome.kind === 'busy') {
      onBusy(record);
      return 'retry';
    }
    if (FINAL_CODES.includes(outcome.code)) {
      fail(record, outcome.code);
      return 'failed';
    }
    onTrouble(record, outcome.code);
    return 'retry';
  }

  return { attempt, fail };
}

export type Attempts = ReturnType<typeof createAttempts>;
