import { vi } from 'vitest';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { createAudioGroup } from '../../../bridge/audio';
import { createLecturesGroup } from '../../../bridge/files';
import { settle } from '../../../bridge/testing/fakeHost';
import { createLectureEndStore } from '../../../state/stores/lectureEnd';
import { createSessionLink, type SessionState } from '../../../state/stores/session';
import type { CaptionLine } from '../../captionLine';
import { EMPTY_CONTEXT, type CourseContext } from '../courseContext';
import type { KeyPoint } from '../keyPoints';
import { createLectureWriter, type LectureWriter } from '../writer';
import type { WriterSettings, WriterTexts } from '../writerDeps';
import { memoryVault, type MemoryVault } from './memoryVault';

// A lecture writer wired to an in-memory vault, the real bridge groups over a fake
// host, real stores and fake timers: what a test drives and what it reads back.

export const TEST_TEXTS: WriterTexts = {
  gapText: (backfill, durationMs) => `${backfill ?? 'gap'} ${durationMs}`,
  speakerLabel: (speaker) => `Speaker ${speaker}`,
  keyPointsTitle: 'Key Points',
};

/** 5 March 2024, 09:30 local time. */
export const START = new Date(2024, 2, 5, 9, 30, 0).getTime();

export interface Harness {
  readonly vault: MemoryVault;
  readonly writer: LectureWriter;
  readonly session: ReturnType<typeof createSessionLink>;
  readonly captions: ReturnType<typeof createCaptions>;
  readonly context: ReturnType<typeof createContext>;
  readonly title: StoreApi<{ title: string | null; edited: boolean }>;
  readonly analysis: StoreApi<{ events: readonly KeyPoint[] }>;
  readonly lectureEnd: ReturnType<typeof createLectureEndStore>;
  readonly reports: string[];
  readonly logs: string[];
  readonly settings: { saveAudio: boolean; saveFormat: string | null; target: string };
  setState(state: SessionState): void;
  /** Lets the writer's chain and the host answers run. */
  drain(): Promise<void>;
  /** Advances fake time and lets the writes it set off run. */
  advance(ms: number): Promise<void>;
  stop(): void;
}

function createCaptions() {
  const store = createStore<{ lines: readonly CaptionLine[] }>(() => ({ lines: [] }));
  return Object.assign(store, {
    commit(line: CaptionLine) {
      store.setState({ lines: [...store.getState().lines, line] });
    },
    update(id: string, change: Partial<CaptionLine>) {
      store.setState({ lines: store.getState().lines.map((line) => (line.id === id ? { ...line, ...change } : line)) });
    },
    replace(id: string, line: CaptionLine) {
      store.setState({ lines: store.getState().lines.map((old) => (old.id === id ? line : old)) });
    },
    clear() {
      store.setState({ lines: [] });
    },
  });
}

function createContext() {
  return createStore<{ folder: string | null; own: CourseContext; lectureScope: string | null }>(() => ({
    folder: null,
    own: EMPTY_CONTEXT,
    lectureScope: null,
  }));
}

let lastId = 0;

export function sentence(id: string, source: string, extra: Partial<CaptionLine> = {}): CaptionLine {
  return {
    id,
    startMs: 1000,
    wallMs: START + 1000,
    source,
    translation: null,
    expectTranslation: true,
    translationFailed: false,
    paragraphStart: false,
    bookmarked: false,
    committedAtMs: START + 1000,
    ...extra,
  };
}

export function gap(id: string, fromMs: number, toMs: number, backfill?: 'pending' | 'done' | 'failed'): CaptionLine {
  return {
    ...sentence(id, 'gap'),
    startMs: fromMs,
    expectTranslation: false,
    paragraphStart: true,
    gap: { fromMs, toMs, ...(backfill !== undefined ? { backfill } : {}) },
  };
}

export function createHarness(options: { vault?: string | null } = {}): Harness {
  vi.useFakeTimers({ now: START });
  const vault = memoryVault();
  const session = createSessionLink();
  const captions = createCaptions();
  const context = createContext();
  const title = createStore<{ title: string | null; edited: boolean }>(() => ({ title: null, edited: false }));
  const analysis = createStore<{ events: readonly KeyPoint[] }>(() => ({ events: [] }));
  const lectureEnd = createLectureEndStore();
  const reports: string[] = [];
  const logs: string[] = [];
  const settings = { saveAudio: false, saveFormat: 'opus' as string | null, target: 'zh' };
  const audio = createAudioGroup(vault.host);
  const writerSettings: WriterSettings = {
    saveAudio: () => settings.saveAudio,
    saveFormat: () => settings.saveFormat,
    target: () => settings.target,
  };
  const writer = createLectureWriter({
    lectures: createLecturesGroup(vault.host),
    recording: audio.recording,
    onAudioError: (listener) => audio.onError(listener),
    log: (level, message) => logs.push(`${level} ${message}`),
    clock: { now: () => Date.now() },
    timers: { setTimeout: (run, ms) => setTimeout(run, ms), clearTimeout: (handle) => clearTimeout(handle as number) },
    vault: () => (options.vault === undefined ? vault.vault : options.vault),
    report: (code) => reports.push(code),
    settings: writerSettings,
    newId: () => `id-${(lastId += 1)}`,
    texts: TEST_TEXTS,
    stores: { session, captions, lectureEnd, title, context, analysis },
  });
  const stopWriter = writer.start();
  const drain = async () => {
    await settle();
    await writer.idle();
    await settle();
  };
  return {
    vault,
    writer,
    session,
    captions,
    context,
    title,
    analysis,
    lectureEnd,
    reports,
    logs,
    settings,
    setState: (state) => session.setState({ state }),
    drain,
    async advance(ms) {
      await vi.advanceTimersByTimeAsync(ms);
      await drain();
    },
    stop() {
      stopWriter();
      vi.useRealTimers();
    },
  };
}

/** The rows of a line file, parsed. */
export function rowsOf(text: string | undefined): Record<string, unknown>[] {
  return (text ?? '')
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => JSON.parse(line) as Record<string, unknown>);
}
