import { useEffect, useLayoutEffect, type RefObject } from 'react';
import { useStore } from 'zustand';
import type { CaptionLine } from '../../state/stores/captions';
import type { LineJumpStore } from './lineJump';

// A jump leaves the live end; while away the rendered start steps back during idle
// time, so an earlier target appears after a few steps and is then centred.

export const HIGHLIGHT_MS = 2800;

/** Follows jump requests; gives the line to highlight now, or null. */
export function useLineJump(jump: LineJumpStore, column: RefObject<HTMLElement | null>, lines: readonly CaptionLine[], start: number, leave: () => void): string | null {
  const { lineId, seq, shownSeq, highlighted } = useStore(jump);
  const pending = seq !== shownSeq && lineId !== null && lines.some((line) => line.id === lineId) ? lineId : null;

  useEffect(() => {
    if (pending !== null) leave();
  }, [pending, seq, leave]);

  useLayoutEffect(() => {
    const element = column.current;
    if (pending === null || element === null) return;
    const row = rowOf(element, pending);
    if (row === null) return;
    centre(element, row);
    jump.getState().shown(seq);
  }, [pending, seq, start, column, jump]);

  useEffect(() => {
    if (highlighted === null) return;
    const timer = setTimeout(() => jump.getState().unhighlight(), HIGHLIGHT_MS);
    return () => clearTimeout(timer);
  }, [highlighted, shownSeq, jump]);

  return highlighted;
}

function rowOf(column: HTMLElement, lineId: string): HTMLElement | null {
  for (const row of column.querySelectorAll<HTMLElement>('[data-line-id]')) {
    if (row.dataset['lineId'] === lineId) return row;
  }
  return null;
}

function centre(column: HTMLElement, row: HTMLElement): void {
  const top = row.getBoundingClientRect().top - column.getBoundingClientRect().top + column.scrollTop;
  column.scrollTop = top - (column.clientHeight - row.offsetHeight) / 2;
}
