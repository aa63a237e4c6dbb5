import { createStore, type StoreApi } from 'zustand/vanilla';

// A citation asks the caption column to show one line. `seq` grows with every ask, so
// jumping to the same line again scrolls and highlights it again; `shownSeq` catches up
// once the column has the line on screen.

export interface LineJumpState {
  readonly lineId: string | null;
  readonly seq: number;
  readonly shownSeq: number;
  /** The line highlighted after a jump, until its highlight runs out. */
  readonly highlighted: string | null;
  /** Scrolls the caption column to the line and highlights it, rendering earlier lines as needed. */
  jumpToLine(lineId: string): void;
  shown(seq: number): void;
  unhighlight(): void;
}

export type LineJumpStore = StoreApi<LineJumpState>;

export function createLineJumpStore(): LineJumpStore {
  return createStore<LineJumpState>((set, get) => ({
    lineId: null,
    seq: 0,
    shownSeq: 0,
    highlighted: null,
    jumpToLine: (lineId) => set({ lineId, seq: get().seq + 1 }),
    shown: (seq) => set({ shownSeq: seq, highlighted: get().lineId }),
    unhighlight: () => set({ highlighted: null }),
  }));
}
