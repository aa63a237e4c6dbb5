import { createContext, useContext } from 'react';
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { AudioGroup } from '../../bridge/audio';
import type { LiveController } from '../../live/controller/api';
import type { SettingsStore } from '../../state/settings';
import type { CaptionsStore } from '../../state/stores/captions';
import type { SessionLink } from '../../state/stores/session';
import type { LineJumpStore } from './lineJump';
import type { MarkEditorStore } from './markEditorStore';

/** What the live view asks of the session controller. */
export type LiveActions = Pick<LiveController, 'startEntry' | 'stop' | 'pause' | 'resume' | 'switchSource' | 'retryTranslation' | 'onLevel' | 'clockNow'> & {
  /** The controller's clock and shown state, for the recording status. */
  readonly state: LiveController['state'];
};

export interface SidePanelState {
  /** The panel's state while the page is empty and nothing records. */
  readonly open: boolean;
}

export interface LiveDeps {
  readonly captions: CaptionsStore;
  readonly session: SessionLink;
  readonly settings: SettingsStore;
  readonly audio: Pick<AudioGroup, 'capabilities' | 'listDevices' | 'listPrograms'>;
  /** Null until the session controller is there: starting is not possible yet. */
  readonly actions: LiveActions | null;
  readonly markEditor: MarkEditorStore;
  /** Citations jump to a caption line through it. */
  readonly lineJump: LineJumpStore;
  readonly sidePanel: StoreApi<SidePanelState>;
  /** Clears the page for a new recording, asking first while a session runs. */
  readonly newRecording: () => void;
  /** Shows a notice and opens the settings (a start without a key). */
  readonly onMissingKey: () => void;
  readonly now: () => number;
}

export const createSidePanelStore = (): StoreApi<SidePanelState> => createStore<SidePanelState>(() => ({ open: false }));

export const LiveDepsContext = createContext<LiveDeps | null>(null);

export function useLiveDeps(): LiveDeps {
  const deps = useContext(LiveDepsContext);
  if (deps === null) throw new Error('useLiveDeps outside the live view');
  return deps;
}
