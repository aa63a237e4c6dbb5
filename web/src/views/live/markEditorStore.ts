import { createStore, type StoreApi } from 'zustand/vanilla';

// Which marked line the note editor is open for. `seq` grows with every opening so a
// re-opened editor starts empty; `openedAt` starts its visibility countdown.

export interface MarkEditorState {
  readonly lineId: string | null;
  readonly seq: number;
  readonly openedAt: number;
  open(lineId: string, now: number): void;
  /** Restarts the countdown (a tag click, the pointer leaving). */
  touch(now: number): void;
  close(): void;
}

export type MarkEditorStore = StoreApi<MarkEditorState>;

export function createMarkEditorStore(): MarkEditorStore {
  return createStore<MarkEditorState>((set, get) => ({
    lineId: null,
    seq: 0,
    openedAt: 0,
    open: (lineId, now) => set({ lineId, seq: get().seq + 1, openedAt: now }),
    touch: (now) => set({ openedAt: now }),
    close: () => {
      if (get().lineId !== null) set({ lineId: null });
    },
  }));
}
