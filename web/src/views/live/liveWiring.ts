import { missingKeyToast } from '../../app/missingKey';
import { startNewRecording } from '../../app/newRecording';
import type { LiveController } from '../../live/controller/api';
import { askConfirm } from '../../state/stores/confirm';
import { isSessionIdle, type SessionState } from '../../state/stores/session';
import { getLanguage, subscribeLanguage } from '../../state/texts';
import type { MainViewStores } from '../appContext';
import { startAutoFloating } from './autoFloating';
import { floatingSnapshot } from './floatingSnapshot';
import { createSidePanelStore, type LiveDeps } from './liveDeps';
import { followPendingMarks, isRecording, runMarkAction } from './markAction';
import { createLineJumpStore } from './lineJump';
import { createMarkEditorStore } from './markEditorStore';

// The live view's stores and the main window's links around them, made once per
// main window: the captions window's publication and its commands, the pending mark,
// the side panel's flag.

const PUBLISH_DELAY_MS = 60;
const wired = new WeakMap<MainViewStores, LiveDeps>();

/** The live view's dependencies, made on first use. */
export function liveDepsFor(stores: MainViewStores): LiveDeps {
  const existing = wired.get(stores);
  if (existing !== undefined) return existing;
  const made = makeLiveDeps(stores);
  wired.set(stores, made);
  return made;
}

function makeLiveDeps(stores: MainViewStores): LiveDeps {
  const now = () => Date.now();
  const deps: LiveDeps = {
    captions: stores.captions,
    session: stores.session,
    settings: stores.settings,
    audio: stores.platform.audio,
    actions: stores.live,
    markEditor: createMarkEditorStore(),
    lineJump: createLineJumpStore(),
    sidePanel: createSidePanelStore(),
    newRecording: () =>
      void startNewRecording({ session: stores.session, controller: stores.live, ask: (question) => askConfirm(stores.confirm, question) }),
    onMissingKey: () => {
      const startOffline = () => {
        stores.navigation.store.getState().go('live');
        void stores.live?.startEntry();
      };
      stores.toasts.getState().show(missingKeyToast(stores.settings, startOffline));
      stores.navigation.store.getState().go('settings');
    },
    now,
  };
  // The "mark" hotkey runs the same action as the mark button.
  stores.session.setState({ mark: () => runMarkAction(stores.session.getState(), deps.captions, deps.markEditor, now()) });
  followPendingMarks(deps.captions, deps.markEditor, now);
  followSession(deps);
  startFloatingPublication(stores, deps);
  const { watchWindowAway } = stores.shell;
  if (watchWindowAway !== undefined) {
    startAutoFloating({ floating: stores.platform.floating, session: stores.session, watchAway: watchWindowAway, log: stores.platform.log });
  }
  return deps;
}

function followSession({ captions, session, settings, sidePanel, markEditor }: LiveDeps): void {
  captions.subscribe((state, previous) => {
    if (state.lines.length > 0 && previous.lines.length === 0) sidePanel.setState({ open: false });
  });
  session.subscribe((state, previous) => {
    if (!isRecording(state.state) || (state.state === 'paused' && previous.state !== 'paused')) markEditor.getState().close();
    if (!isSessionIdle(previous.state) || isSessionIdle(state.state)) return;
    sidePanel.setState({ open: false });
    if (!state.switchingSource && !settings.store.getState().settings.rightPanelOpen) settings.update({ rightPanelOpen: true });
  });
}

/** The captions window's pause button never starts a recording. */
function togglePause(state: SessionState, live: Pick<LiveController, 'pause' | 'resume'>): void {
  if (state === 'paused') live.resume();
  else if (state === 'live' || state === 'reconnecting') live.pause();
}

function startFloatingPublication(stores: MainViewStores, { captions, session, settings }: LiveDeps): void {
  const { floating } = stores;
  const platform = stores.platform.floating;
  // The language shown, which a page opened in a fixed language takes over from the settings.
  const current = () => ({ ...settings.store.getState().settings, language: getLanguage() });
  floating.setSource(() => floatingSnapshot(captions.getState(), session.getState(), current(), null));
  let timer: ReturnType<typeof setTimeout> | undefined;
  const schedule = () => {
    if (timer !== undefined) return;
    timer = setTimeout(() => {
      timer = undefined;
      floating.publish();
    }, PUBLISH_DELAY_MS);
  };
  captions.subscribe(schedule);
  subscribeLanguage(schedule);
  session.subscribe((state, previous) => {
    if (state.state !== previous.state || state.stopping !== previous.stopping) schedule();
  });
  settings.store.subscribe(({ settings: next }, { settings: before }) => {
    if (next.floating.pinned !== before.floating.pinned) void platform.setPinned(next.floating.pinned).catch(() => undefined);
    if (next.theme !== before.theme || next.language !== before.language || next.floating !== before.floating) schedule();
  });
  platform.onCommand((command) => {
    const current = settings.store.getState().settings.floating;
    if (command === 'hello') void platform.setPinned(current.pinned).catch(() => undefined);
    if (command === 'toggle-pin') settings.update({ floating: { pinned: !current.pinned } });
    if (command === 'toggle-stage') settings.update({ floating: { stage: !current.stage } });
    if (command === 'toggle-pause') togglePause(session.getState().state, stores.live);
    if (command === 'show-main') void platform.showMain().catch(() => undefined);
  });
}
