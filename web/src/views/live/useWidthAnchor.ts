import { useEffect, type RefObject } from 'react';

// When the column's width changes (the side panel opens, the window is resized) rows
// rewrap and change height; the row at 40% of the column's height stays where it was,
// so the reader does not lose their place.

const ANCHOR_SHARE = 0.4;

interface Anchor {
  readonly row: Element;
  readonly offset: number;
}

function anchorOf(column: HTMLElement): Anchor | null {
  const top = column.getBoundingClientRect().top;
  const line = top + column.clientHeight * ANCHOR_SHARE;
  for (const row of column.querySelectorAll('[data-line-id]')) {
    const box = row.getBoundingClientRect();
    if (box.bottom > line) return { row, offset: box.top - top };
  }
  return null;
}

function restore(column: HTMLElement, anchor: Anchor): void {
  if (!anchor.row.isConnected) return;
  const offset = anchor.row.getBoundingClientRect().top - column.getBoundingClientRect().top;
  column.scrollTop += offset - anchor.offset;
}

export function useWidthAnchor(column: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const element = column.current;
    if (element === null || typeof ResizeObserver === 'undefined') return;
    let width = element.clientWidth;
    let anchor = anchorOf(element);
    // A scroll that the rewrap itself caused must not move the anchor before it is used.
    const remember = () => {
      if (element.clientWidth === width) anchor = anchorOf(element);
    };
    const observer = new ResizeObserver(() => {
      if (element.clientWidth === width) return;
      width = element.clientWidth;
      if (anchor !== null) restore(element, anchor);
      remember();
    });
    observer.observe(element);
    element.addEventListener('scroll', remember, { passive: true });
    return () => {
      observer.disconnect();
      element.removeEventListener('scroll', remember);
    };
  }, [column]);
}
