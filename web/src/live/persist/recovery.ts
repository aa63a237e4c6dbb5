import type { LecturesGroup } from '../../bridge/files';
import { failureCode } from '../../bridge/errors';
import type { SessionLink } from '../../state/stores/session';
import { finiteNumber } from './jsonRows';
import { repairTranscript } from './repair';
import type { Timers, WriterDeps, WriterTexts } from './writerDeps';

// Start-up recovery of recordings that did not end properly (the application
// crashed or was killed): the host closes their records, the page repairs their
// transcripts, files them into their folders and tells the user once.

export const SECOND_PASS_AFTER_MS = 16_000;

export interface RecoveredLecture {
  readonly dir: string;
  readonly folder: string | null;
  readonly startedAt: number;
  readonly endedAt: number;
  readonly sentences: number;
  readonly audioOnly: boolean;
}

export interface RecoveredNotice {
  readonly count: number;
  /** The recovered durations summed, in whole minutes, at least 1. */
  readonly minutes: number;
  /** The latest-ending recovered lecture with sentences, to continue it. */
  readonly continueDir: string | null;
}

export interface RecoveryDeps {
  readonly lectures: Pick<LecturesGroup, 'recover' | 'read' | 'write' | 'writeGenerated' | 'move'>;
  readonly log: WriterDeps['log'];
  readonly clock: WriterDeps['clock'];
  readonly timers: Timers;
  readonly session: SessionLink;
  readonly vault: () => string | null;
  /** Directories this run created or wrote; recovery leaves them alone. */
  readonly touchedDirs: (vault: string) => string[];
  readonly texts: WriterTexts;
  readonly notify: (notice: RecoveredNotice) => void;
}

export function readRecovered(value: unknown): RecoveredLecture | null {
  if (typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  const { dir, folder } = record;
  const startedAt = finiteNumber(record['startedAt']);
  const endedAt = finiteNumber(record['endedAt']);
  const sentences = finiteNumber(record['sentences']);
  if (typeof dir !== 'string' || startedAt === null || endedAt === null || sentences === null) return null;
  return {
    dir,
    folder: typeof folder === 'string' ? folder : null,
    startedAt,
    endedAt,
    sentences,
    audioOnly: record['audioOnly'] === true,
  };
}

export function recoveredNotice(lectures: readonly RecoveredLecture[]): RecoveredNotice {
  const totalMs = lectures.reduce((sum, lecture) => sum + Math.max(0, lecture.endedAt - lecture.startedAt), 0);
  const withSentences = lectures.filter((lecture) => lecture.sentences > 0);
  const latest = withSentences.reduce<RecoveredLecture | null>(
    (best, lecture) => (best === null || lecture.endedAt > best.endedAt ? lecture : best),
    null,
  );
  return { count: lectures.length, minutes: Math.max(1, Math.round(totalMs / 60_000)), continueDir: latest?.dir ?? null };
}

export function createRecovery(deps: RecoveryDeps) {
  const { lectures, log, session } = deps;
  /** Vaults whose passes are over or under way in this run. */
  const started = new Set<string>();

  async function pass(vault: string): Promise<void> {
    let answer: unknown;
    try {
      answer = await lectures.recover(vault, deps.touchedDirs(vault));
    } catch (failure) {
      log('warn', `lecture.recover failed: ${failureCode(failure)}`);
      return;
    }
    if (!Array.isArray(answer)) {
      log('warn', 'lecture.recover failed: unreadable answer');
      return;
    }
    const recovered = answer.flatMap((value) => readRecovered(value) ?? []);
    log('info', `lecture.recovered count=${recovered.length}`);
    const settled: RecoveredLecture[] = [];
    for (const lecture of recovered) settled.push(await settle(vault, lecture));
    if (settled.length > 0 && deps.vault() === vault) deps.notify(recoveredNotice(settled));
  }

  async function settle(vault: string, lecture: RecoveredLecture): Promise<RecoveredLecture> {
    const touched = () => deps.touchedDirs(vault).includes(lecture.dir);
    if (lecture.sentences > 0 && !touched()) {
      const repaired = await repairTranscript(lectures, vault, lecture.dir, { now: deps.clock.now(), texts: deps.texts });
      if (!repaired.ok) log('warn', `lecture.repair failed: ${repaired.code}`);
    }
    if (lecture.folder === null || touched()) return lecture;
    try {
      return { ...lecture, dir: await lectures.move(vault, lecture.dir, lecture.folder) };
    } catch (failure) {
      log('warn', `lecture.recover move failed: ${failureCode(failure)}`);
      return lecture;
    }
  }

  function idleNow(): boolean {
    const { state, stopping, preparingContinuation } = session.getState();
    return (state === 'idle' || state === 'error') && !stopping && !preparingContinuation;
  }

  /** Two passes per vault and run: the second catches what another window was still writing. */
  async function recoverVault(vault: string): Promise<void> {
    started.add(vault);
    await pass(vault);
    let recorded = false;
    const stopWatching = session.subscribe((next) => {
      if (next.state !== 'idle' && next.state !== 'error') recorded = true;
    });
    await new Promise<void>((resolve) => deps.timers.setTimeout(resolve, SECOND_PASS_AFTER_MS));
    stopWatching();
    if (!recorded && deps.vault() === vault) await pass(vault);
  }

  let running: Promise<void> | null = null;
  function check(): void {
    const vault = deps.vault();
    if (vault === null || started.has(vault) || running !== null || !idleNow()) return;
    running = recoverVault(vault).finally(() => {
      running = null;
      check();
    });
  }

  return {
    /** Runs recovery once the vault is known and the session idle; gives the remover. */
    start(): () => void {
      check();
      return session.subscribe(() => check());
    },
    /** Call when the vault changes. */
    check,
  };
}
