import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createStore } from 'zustand/vanilla';
import { createAudioGroup } from '../web/src/bridge/audio.ts';
import { createLecturesGroup, type LecturesGroup } from '../web/src/bridge/files.ts';
import type { Host } from '../web/src/bridge/host.ts';
import { createInvoker } from '../web/src/bridge/invoke.ts';
import { createLectureEndStore } from '../web/src/state/stores/lectureEnd.ts';
import { createSessionLink, type SessionState } from '../web/src/state/stores/session.ts';
import type { CaptionLine } from '../web/src/live/captionLine.ts';
import { readLecture, type SavedLecture } from '../web/src/live/persist/readLecture.ts';
import { createLectureWriter, type LectureWriter } from '../web/src/live/persist/writer.ts';
import type { Timers, WriterTexts } from '../web/src/live/persist/writerDeps.ts';
import type { RunningHost } from './host.ts';

// The page's lecture writer, run in Node against the real host: commands go over
// the real bridge with the run's token. Timers are fired by the test, so the 30 s
// cadence and the retries run when a test says so, not after real waits.

export const TEXTS: WriterTexts = {
  gapText: (backfill, durationMs) => `${backfill ?? 'gap'} ${durationMs}`,
  speakerLabel: (speaker) => `Speaker ${speaker}`,
  keyPointsTitle: 'Key Points',
};

export function nodeHost(running: RunningHost): Host {
  const { invoke, invokeRaw } = createInvoker({ fetch, token: () => running.token, base: running.origin });
  return {
    invoke,
    invokeRaw,
    createChannel: () => Promise.reject(new Error('no channels in these tests')),
    listen: () => Promise.resolve(() => undefined),
  };
}

/** Timers that run only when the test fires them. */
export function manualTimers(): Timers & { fire(): number } {
  let next = 0;
  const pending = new Map<number, () => void>();
  return {
    setTimeout(run) {
      next += 1;
      pending.set(next, run);
      return next;
    },
    clearTimeout: (handle) => void pending.delete(handle as number),
    fire() {
      const due = [...pending.values()];
      pending.clear();
      for (const run of due) run();
      return due.length;
    },
  };
}

export interface WriterRun {
  readonly writer: LectureWriter;
  readonly lectures: LecturesGroup;
  readonly timers: ReturnType<typeof manualTimers>;
  readonly reports: string[];
  readonly logs: string[];
  setState(state: SessionState): void;
  commit(line: CaptionLine): void;
  /** Changes a committed line, as a translation or a mark does. */
  amend(id: string, patch: Partial<CaptionLine>): void;
  /** Fires the due timers and waits for the writes they started. */
  tick(): Promise<void>;
  stop(): void;
}

/** `watch` sees (and may wrap) the file commands the writer sends. */
export function runWriter(running: RunningHost, vault: string, watch: (group: LecturesGroup) => LecturesGroup = (group) => group): WriterRun {
  const host = nodeHost(running);
  const lectures = watch(createLecturesGroup(host));
  const audio = createAudioGroup(host);
  const session = createSessionLink();
  const captions = createStore<{ lines: readonly CaptionLine[] }>(() => ({ lines: [] }));
  const timers = manualTimers();
  const reports: string[] = [];
  const logs: string[] = [];
  const writer = createLectureWriter({
    lectures,
    recording: audio.recording,
    onAudioError: (listener) => audio.onError(listener),
    log: (level, message) => logs.push(`${level} ${message}`),
    clock: { now: () => Date.now() },
    timers,
    vault: () => vault,
    report: (code) => reports.push(code),
    settings: { saveAudio: () => false, saveFormat: () => null, target: () => 'zh' },
    newId: () => crypto.randomUUID(),
    texts: TEXTS,
    stores: { session, captions, lectureEnd: createLectureEndStore() },
  });
  const stop = writer.start();
  return {
    writer,
    lectures,
    timers,
    reports,
    logs,
    setState: (state) => session.setState({ state }),
    commit: (line) => captions.setState({ lines: [...captions.getState().lines, line] }),
    amend: (id, patch) => captions.setState({ lines: captions.getState().lines.map((line) => (line.id === id ? { ...line, ...patch } : line)) }),
    async tick() {
      await writer.idle();
      timers.fire();
      await writer.idle();
    },
    stop,
  };
}

export function sentence(id: string, source: string): CaptionLine {
  const now = Date.now();
  return {
    id,
    startMs: 0,
    wallMs: now,
    source,
    translation: null,
    expectTranslation: true,
    translationFailed: false,
    paragraphStart: false,
    bookmarked: false,
    committedAtMs: now,
  };
}

/** A lecture folder read back as the page reads it; null when it has no record. */
export function readLectureDir(lectureDir: string): SavedLecture | null {
  const text = (name: string) => {
    try {
      return readFileSync(join(lectureDir, name), 'utf8');
    } catch {
      return null;
    }
  };
  return readLecture(
    { record: text('lecture.json'), sentences: text('sentences.jsonl'), events: text('events.jsonl') },
    { now: Date.now(), gapText: TEXTS.gapText },
  );
}
