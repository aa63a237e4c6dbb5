import { createStore, type StoreApi } from 'zustand/vanilla';

// When the lecture on screen ended: set when a lecture with lines ends, cleared
// when the next one begins.

export interface LectureEndState {
  readonly endedAt: number | null;
}

export function createLectureEndStore(): StoreApi<LectureEndState> {
  return createStore<LectureEndState>(() => ({ endedAt: null }));
}
