import { createContext, useContext } from 'react';
import type { StoreApi } from 'zustand/vanilla';
import type { Platform } from '../bridge/platform';
import type { Shell } from '../bridge/shell';
import type { SettingsStore } from '../state/settings';
import type { FloatingPublisher } from '../state/stores/floating';
import type { HotkeyState } from '../state/stores/hotkeys';
import type { Navigation } from '../state/stores/navigation';
import type { SessionLink } from '../state/stores/session';
import type { ToastState } from '../state/stores/toasts';
import type { Undo } from '../state/stores/undo';

/** The main window's shared stores, for the views of every feature. */
export interface MainStores {
  readonly shell: Shell;
  readonly platform: Platform;
  readonly settings: SettingsStore;
  readonly navigation: Navigation;
  readonly toasts: StoreApi<ToastState>;
  readonly undo: Undo;
  readonly hotkeys: StoreApi<HotkeyState>;
  readonly session: SessionLink;
  readonly floating: FloatingPublisher;
}

export const MainStoresContext = createContext<MainStores | null>(null);

export function useMainStores(): MainStores {
  const stores = useContext(MainStoresContext);
  if (stores === null) throw new Error('useMainStores outside the main window');
  return stores;
}
