import { createStore, type StoreApi } from 'zustand/vanilla';

export const HOTKEY_NAMES = ['toggle', 'mark', 'floating'] as const;
export type HotkeyName = (typeof HOTKEY_NAMES)[number];
/** Accelerator per hotkey; null for none. */
export type Accelerators = Readonly<Record<HotkeyName, string | null>>;

export interface HotkeyState {
  /** Names the host could not register. */
  readonly failed: readonly string[];
  /** Set while the settings view captures a new key: nothing is registered meanwhile. */
  readonly suspended: boolean;
}

export function createHotkeyStore(): StoreApi<HotkeyState> {
  return createStore<HotkeyState>(() => ({ failed: [], suspended: false }));
}
