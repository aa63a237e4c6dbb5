import type { SessionState } from '../../state/stores/session';
import type { CaptionLine } from '../captionLine';
import { createAttempts } from './attempts';
import type { CourseContext } from './courseContext';
import { prepareContinuation, type Continuation, type PreparedContinuation } from './continuation';
import { createFileWrites } from './fileWrites';
import type { KeyPoint } from './keyPoints';
import { hasBacklog, newRecord, sentenceCount, setDir, type LectureRecord } from './lectureRecord';
import { createOpChain } from './opChain';
import { collectRows, noRows, rememberSaved, type NewRows } from './lineRows';
import { refused, type Result } from './result';
import { EVENTS_FILE, gapRow, keyPointRow, SENTENCES_FILE } from './rows';
import { localDate } from './transcript';
import { AUDIO_FAILED, BAD_PATH, BUSY, classifyFailure, WRITE_FAILED } from './writeFailure';
import type { WriterDeps } from './writerDeps';

// The lecture writer: watches the session and the captions and saves what a live
// session produces as a lecture directory, while it is produced. All writes run
// one after another on one chain; a failing write does not stop the chain.

export const FLUSH_INTERVAL_MS = 30_000;
const RETRY_AFTER_STOP_MS = 5_000;
const FAST_RETRIES_AFTER_STOP = 12;

export interface LectureWriter {
  /** Subscribes to the stores; the teardown flushes dirty lectures. */
  start(): () => void;
  idle(): Promise<void>;
  exclusive<T>(op: () => Promise<T>): Promise<T>;
  prepareAudio(): Promise<void>;
  lastDir(): string | null;
  prepareContinue(dir: string): Promise<Result<PreparedContinuation>>;
  cancelContinue(): void;
  continuing(): boolean;
  writeBackfill(gap: CaptionLine, recovered: readonly CaptionLine[]): void;
  touchedDirs(vault: string): string[];
  location(): Result<string>;
}

interface PendingLecture {
  readonly startedAt: number;
  readonly shown: ReadonlySet<string>;
}

const pad = (value: number) => String(value).padStart(2, '0');

/** "2024-03-05 0930": the local start date, a blank, the hour and minute. */
export function lectureBaseName(startedAt: number): string {
  const date = new Date(startedAt);
  return `${localDate(startedAt)} ${pad(date.getHours())}${pad(date.getMinutes())}`;
}

const isIdle = (state: SessionState) => state === 'idle' || state === 'error';

export function createLectureWriter(deps: WriterDeps): LectureWriter {
  const { lectures, clock, timers, log, stores, settings } = deps;
  const attempts = createAttempts(deps);
  const files = createFileWrites({ lectures, attempts, texts: deps.texts });
  const chain = createOpChain();
  const run = <T>(op: () => Promise<T>) => chain.run(op);
  const records: LectureRecord[] = [];
  const owners = new Map<string, LectureRecord>();
  const seen = new Map<string, CaptionLine>();
  const savedKeyPoints = new Set<string>();
  let current: LectureRecord | null = null;
  let latest: LectureRecord | null = null;
  let pending: PendingLecture | null = null;
  let continuation: Continuation | null = null;
  let recordingOwner: LectureRecord | null = null;

  // --- scope and notices

  function setScope(record: LectureRecord): void {
    if (latest === record && record.dir !== null) stores.context?.setState({ lectureScope: `lecture:${record.dir}` });
  }

  function clearScopeOf(dir: string): void {
    if (stores.context?.getState().lectureScope === `lecture:${dir}`) stores.context.setState({ lectureScope: null });
  }

  function audioFailed(record: LectureRecord): void {
    if (record.audioFailed) return;
    record.audioFailed = true;
    log('warn', `record audio failed: ${AUDIO_FAILED}`);
    deps.report(AUDIO_FAILED);
  }

  // --- cadence

  function queueFlush(record: LectureRecord): void {
    void run(async () => {
      if (!flushable(record)) return;
      if (!(await files.flush(record))) scheduleRetry(record);
    });
  }

  function flushable(record: LectureRecord): boolean {
    if (record.dir === null || record.failed || record.retired || record.pendingGapRow !== null) return false;
    return !(continuation !== null && continuation.vault === record.vault && continuation.dir === record.dir);
  }

  function startFlushTimer(record: LectureRecord, ms: number): void {
    if (record.flushTimer !== null) return;
    record.flushTimer = timers.setTimeout(() => {
      record.flushTimer = null;
      queueFlush(record);
    }, ms);
  }

  function stopFlushTimer(record: LectureRecord): void {
    if (record.flushTimer === null) return;
    timers.clearTimeout(record.flushTimer);
    record.flushTimer = null;
  }

  function markDirty(record: LectureRecord): void {
    record.dirty = true;
    if (record.endedAt === null) startFlushTimer(record, FLUSH_INTERVAL_MS);
    else queueFlush(record);
  }

  // After the end a write is retried soon, a dozen times; then at the recording
  // cadence for as long as it takes, so rows held back by a busy or vanished file
  // still go in once the file can take them.
  function scheduleRetry(record: LectureRecord): void {
    if (record.failed || record.retired) return;
    record.dirty = true;
    if (record.endedAt === null) {
      startFlushTimer(record, FLUSH_INTERVAL_MS);
      return;
    }
    const fast = record.retriesAfterStop < FAST_RETRIES_AFTER_STOP;
    record.retriesAfterStop += 1;
    startFlushTimer(record, fast ? RETRY_AFTER_STOP_MS : FLUSH_INTERVAL_MS);
  }

  // --- rows

  function queueRows(record: LectureRecord, rows: NewRows): void {
    if (rows.sentences.length === 0 && rows.events.length === 0) return;
    const sentences = [...rows.sentences];
    if (record.pendingGapRow !== null && sentences.length > 0) {
      sentences.unshift(record.pendingGapRow);
      record.pendingGapRow = null;
    }
    for (const [file, batch] of [[SENTENCES_FILE, sentences], [EVENTS_FILE, rows.events]] as const) {
      if (batch.length === 0) continue;
      void run(async () => {
        if ((await files.append(record, file, batch)) === 'retry') scheduleRetry(record);
      });
    }
    markDirty(record);
  }

  function ownerOf(line: CaptionLine): LectureRecord | null {
    return owners.get(line.id) ?? (line.backfillOf !== undefined ? owners.get(line.backfillOf) : undefined) ?? current;
  }

  function onLines(lines: readonly CaptionLine[]): void {
    if (pending !== null && lines.some((line) => !pending?.shown.has(line.id))) begin();
    const now = clock.now();
    const changed = new Map<LectureRecord, NewRows>();
    for (const line of lines) {
      if (seen.get(line.id) === line) continue;
      seen.set(line.id, line);
      const owner = ownerOf(line);
      if (owner === null || owner.failed || owner.retired || owner.preIds.has(line.id)) continue;
      owners.set(line.id, owner);
      const rows = changed.get(owner) ?? noRows();
      changed.set(owner, rows);
      collectRows(owner, line, now, rows);
    }
    const shown = new Set(lines.map((line) => line.id));
    for (const id of [...seen.keys()]) {
      if (shown.has(id)) continue;
      seen.delete(id);
      owners.delete(id);
    }
    for (const [record, rows] of changed) queueRows(record, rows);
  }

  // --- beginning and ending

  function begin(): LectureRecord {
    const startedAt = pending?.startedAt ?? clock.now();
    const shown = pending?.shown ?? new Set<string>();
    pending = null;
    const vault = deps.vault();
    const record = newRecord({
      vault: vault ?? '',
      id: deps.newId(),
      telemetryId: deps.newId(),
      startedAt,
      translateTo: settings.target(),
      preIds: shown,
    });
    records.push(record);
    current = record;
    latest = record;
    stores.lectureEnd.setState({ endedAt: null });
    takeContext(record);
    if (vault === null) {
      record.failed = true;
      log('warn', 'record skipped: no vault');
      return record;
    }
    const prepared = continuation;
    if (prepared !== null && prepared.vault === vault) {
      continuation = null;
      resume(record, prepared);
      return record;
    }
    void run(() => open(record));
    return record;
  }

  async function open(record: LectureRecord): Promise<void> {
    try {
      setDir(record, await lectures.open(record.vault, lectureBaseName(record.startedAt)));
    } catch (failure) {
      attempts.fail(record, failureOfOpen(failure));
      return;
    }
    setScope(record);
    // A record that did not go in now is written by the next flush.
    if ((await files.writeRecord(record, record.dir ?? '')) !== 'ok') scheduleRetry(record);
  }

  function resume(record: LectureRecord, prepared: Continuation): void {
    for (const earlier of records) {
      if (earlier === record || earlier.vault !== prepared.vault || earlier.dir !== prepared.dir) continue;
      earlier.retired = true;
      stopFlushTimer(earlier);
    }
    const { saved, gap } = prepared;
    record.created = false;
    record.startedAt = saved.startedAt;
    record.id = saved.id ?? record.id;
    record.extra = saved.extra;
    record.title = saved.title;
    record.titleEdited = saved.titleEdited;
    record.folder = saved.folder;
    record.context = saved.context;
    record.keyPoints.push(...saved.keyPoints);
    for (const point of saved.keyPoints) savedKeyPoints.add(point.id);
    setDir(record, prepared.dir);
    for (const line of [...saved.lines, gap]) {
      rememberSaved(record, line);
      owners.set(line.id, record);
    }
    record.pendingGapRow = gapRow(gap);
    setScope(record);
  }

  function endLecture(record: LectureRecord): void {
    stopFlushTimer(record);
    onLines(stores.captions.getState().lines);
    record.endedAt = clock.now();
    if (!record.failed && record.lines.size > 0) stores.lectureEnd.setState({ endedAt: record.endedAt });
    if (recordingOwner === record) {
      recordingOwner = null;
      deps.recording.stop().catch(() => audioFailed(record));
    }
    void run(async () => {
      if (record.pendingGapRow !== null || record.failed || record.retired || record.dir === null) return;
      if (record.created && !record.wentLive && sentenceCount(record) === 0 && (await discard(record, record.dir))) return;
      if (!(await files.flush(record))) scheduleRetry(record);
      await moveToFolder(record);
    });
  }

  async function discard(record: LectureRecord, dir: string): Promise<boolean> {
    // The host deletes only a recording that holds nothing; anything else stays and
    // is closed like any other lecture.
    const gone = await lectures.discard(record.vault, dir).catch(() => false);
    if (!gone) return false;
    record.retired = true;
    log('info', 'record discarded: empty');
    clearScopeOf(dir);
    return true;
  }

  async function moveToFolder(record: LectureRecord): Promise<void> {
    const dir = record.dir;
    if (record.folder === null || dir === null || record.failed || record.retired) return;
    let moved: string;
    try {
      moved = await lectures.move(record.vault, dir, record.folder);
    } catch {
      log('warn', `record move failed: ${WRITE_FAILED}`);
      deps.report(WRITE_FAILED);
      return;
    }
    if (moved === dir) return;
    setDir(record, moved);
    if (stores.context?.getState().lectureScope === `lecture:${dir}`) stores.context.setState({ lectureScope: `lecture:${moved}` });
    deps.onMoved?.(moved);
  }

  // --- stores

  function onSessionState(state: SessionState): void {
    if (isIdle(state)) {
      pending = null;
      continuation = null;
      const ending = current;
      if (ending !== null) endLecture(ending);
      current = null;
      return;
    }
    if (current === null && pending === null) {
      pending = { startedAt: clock.now(), shown: new Set(stores.captions.getState().lines.map((line) => line.id)) };
    }
    if (state !== 'live' || current === null) return;
    const live = current;
    live.wentLive = true;
    const gap = live.pendingGapRow;
    if (gap === null) return;
    live.pendingGapRow = null;
    void run(async () => {
      if ((await files.append(live, SENTENCES_FILE, [gap])) === 'retry') scheduleRetry(live);
    });
    queueFlush(live);
  }

  function takeContext(record: LectureRecord): void {
    const context = stores.context?.getState();
    if (context !== undefined) {
      record.folder = context.folder;
      record.context = context.own;
    }
    const title = stores.title?.getState();
    if (title !== undefined) {
      record.title = title.title;
      record.titleEdited = title.edited;
    }
  }

  function shownRecord(): LectureRecord | null {
    const record = current ?? latest;
    return record !== null && !record.failed && !record.retired ? record : null;
  }

  function onTitle(title: string | null, edited: boolean): void {
    const record = shownRecord();
    if (record === null || (record.title === title && record.titleEdited === edited)) return;
    record.title = title;
    record.titleEdited = edited;
    markDirty(record);
  }

  function onContext(folder: string | null, own: CourseContext): void {
    const record = shownRecord();
    if (record === null || (record.folder === folder && record.context === own)) return;
    const folderChanged = record.folder !== folder;
    record.folder = folder;
    record.context = own;
    markDirty(record);
    if (folderChanged && record.endedAt !== null) void run(() => moveToFolder(record));
  }

  function onKeyPoints(points: readonly KeyPoint[]): void {
    for (const point of points) {
      if (savedKeyPoints.has(point.id)) continue;
      const owner = point.refSentenceIds.map((id) => owners.get(id)).find((record) => record !== undefined);
      if (owner === undefined || owner.failed || owner.retired) continue;
      savedKeyPoints.add(point.id);
      owner.keyPoints.push(point);
      queueRows(owner, { sentences: [], events: [keyPointRow(point)] });
    }
  }

  function start(): () => void {
    const removers = [
      stores.session.subscribe((next, prev) => {
        if (next.state !== prev.state) onSessionState(next.state);
      }),
      stores.captions.subscribe((next, prev) => {
        if (next.lines !== prev.lines) onLines(next.lines);
      }),
      deps.onAudioError((code) => {
        if (code === AUDIO_FAILED && recordingOwner !== null) audioFailed(recordingOwner);
      }),
    ];
    const { title, context, analysis } = stores;
    if (title) removers.push(title.subscribe((next) => onTitle(next.title, next.edited)));
    if (context) removers.push(context.subscribe((next) => onContext(next.folder, next.own)));
    if (analysis) removers.push(analysis.subscribe((next, prev) => next.events !== prev.events && onKeyPoints(next.events)));
    return () => {
      for (const remove of removers) remove();
      for (const record of records) {
        if (!record.dirty && !hasBacklog(record)) continue;
        stopFlushTimer(record);
        queueFlush(record);
      }
    };
  }

  return {
    start,
    idle: () => chain.idle(),
    exclusive: (op) => run(op),
    async prepareAudio() {
      if (current === null && pending !== null) begin();
      const record = current;
      if (record === null || record.failed || !settings.saveAudio()) return;
      await run(async () => {
        if (record.dir === null || record.endedAt !== null || record.failed) return;
        recordingOwner = record;
        await deps.recording.start(record.vault, record.dir, settings.saveFormat()).catch(() => audioFailed(record));
      });
    },
    lastDir: () => (latest !== null && latest.vault === deps.vault() ? latest.dir : null),
    async prepareContinue(dir) {
      const vault = deps.vault();
      if (vault === null) return refused(BAD_PATH);
      await chain.idle();
      const same = records.filter((record) => record.vault === vault && record.dir === dir);
      for (const record of same) queueFlush(record);
      await chain.idle();
      const prepared = await prepareContinuation({ lectures, vault, dir, now: clock.now(), gapText: deps.texts.gapText, held: same.some(hasBacklog) });
      if (prepared.ok) continuation = { vault, dir, ...prepared.value };
      return prepared;
    },
    cancelContinue() {
      continuation = null;
    },
    continuing: () => continuation !== null || current?.created === false,
    writeBackfill(gap, recovered) {
      const owner = owners.get(gap.id) ?? records.find((record) => record.lines.has(gap.id));
      if (owner === undefined || owner.failed || owner.retired) return;
      const rows = noRows();
      const now = clock.now();
      for (const line of [gap, ...recovered]) {
        owners.set(line.id, owner);
        collectRows(owner, line, now, rows);
      }
      queueRows(owner, rows);
    },
    touchedDirs: (vault) => records.filter((record) => record.vault === vault).flatMap((record) => [...record.dirs]),
    location() {
      const dir = (current ?? latest)?.dir ?? null;
      return dir === null ? refused(BAD_PATH) : { ok: true, value: dir };
    },
  };
}

function failureOfOpen(failure: unknown): string {
  const judged = classifyFailure(failure);
  return judged.kind === 'busy' ? BUSY : judged.code;
}
