import type { ReactNode } from 'react';
import { createStore } from 'zustand/vanilla';
import type { ControllerState } from '../../../live/controller/api';
import { createSettingsStore } from '../../../state/settings';
import { createCaptionsStore, type CaptionLine } from '../../../state/stores/captions';
import { createSessionLink } from '../../../state/stores/session';
import { createSidePanelStore, LiveDepsContext, type LiveActions, type LiveDeps } from '../liveDeps';
import { createLineJumpStore } from '../lineJump';
import { createMarkEditorStore } from '../markEditorStore';

/** The live view's dependencies over real stores, a settable clock and recorded actions. */
export function testLiveDeps() {
  let clock = 1_000_000;
  const now = () => clock;
  const calls: string[] = [];
  const actions: LiveActions = {
    clockNow: now,
    state: createStore<ControllerState>(() => ({
      shown: 'idle',
      clock: { baseMs: 0, since: null, reconnectSince: null },
      lectureDir: null,
      usage: { audioMs: 0, outputTokens: 0 },
      program: null,
    })),
    startEntry: () => {
      calls.push('start');
      return Promise.resolve('started');
    },
    stop: () => {
      calls.push('stop');
      return Promise.resolve();
    },
    pause: () => void calls.push('pause'),
    resume: () => void calls.push('resume'),
    switchSource: (source, deviceId, program) => {
      calls.push(`switch ${source} ${deviceId}${program == null ? '' : ` program ${program.pid}`}`);
      return Promise.resolve();
    },
    retryTranslation: (lineId) => void calls.push(`retry ${lineId}`),
    onLevel: () => () => undefined,
  };
  const deps: LiveDeps = {
    captions: createCaptionsStore(now),
    session: createSessionLink(),
    settings: createSettingsStore({ settings: { load: () => Promise.resolve(null), save: () => Promise.resolve() } }),
    audio: {
      capabilities: () => Promise.resolve({ systemLoopback: true, processLoopback: true, rawMicMode: false }),
      listDevices: () => Promise.resolve([{ id: 'usb', name: 'USB microphone', isDefault: false }]),
      listPrograms: () => Promise.resolve([{ pid: 4242, name: 'Firefox', icon: 'firefox' }]),
    },
    actions,
    markEditor: createMarkEditorStore(),
    lineJump: createLineJumpStore(),
    sidePanel: createSidePanelStore(),
    newRecording: () => void calls.push('new-recording'),
    onMissingKey: () => void calls.push('missing-key'),
    now,
  };
  return {
    deps,
    calls,
    advance: (ms: number) => {
      clock += ms;
    },
    wrap: ({ children }: { children: ReactNode }) => <LiveDepsContext.Provider value={deps}>{children}</LiveDepsContext.Provider>,
  };
}

export const sentence = (id: string, fields: Partial<CaptionLine> = {}): CaptionLine => ({
  id,
  startMs: 0,
  wallMs: Date.UTC(2026, 0, 1, 9, 0, 0),
  source: `Sentence ${id}`,
  translation: null,
  expectTranslation: false,
  paragraphStart: false,
  ...fields,
});
