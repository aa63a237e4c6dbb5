import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

// The column follows the live end while the reader is near the bottom. Only scrolling
// the reader did (wheel, touch, keys, scroll bar) can leave the bottom: content that
// grows under a following column never counts as leaving it.

export const BOTTOM_ZONE_PX = 48;
const USER_SCROLL_WINDOW_MS = 250;
const GLIDE_STEP = 0.22;
const SCROLL_KEYS = new Set(['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End', ' ']);

export interface Following {
  readonly following: boolean;
  /** Scrolls to the live end and follows it again. */
  readonly backToLive: () => void;
  /** Stops following without scrolling (a citation jump). */
  readonly leave: () => void;
  /** Keeps the live end in view after content grew there, while following. */
  readonly keepAtEnd: () => void;
}

export function useFollowing(column: RefObject<HTMLElement | null>, contentKey: unknown, reducedMotion: boolean): Following {
  const [following, setFollowing] = useState(true);
  const userScrollUntil = useRef(0);
  const frame = useRef(0);

  const stopGliding = useCallback(() => {
    cancelAnimationFrame(frame.current);
    frame.current = 0;
  }, []);

  const glideToEnd = useCallback(() => {
    stopGliding();
    const element = column.current;
    if (element === null) return;
    const step = () => {
      const remaining = element.scrollHeight - element.clientHeight - element.scrollTop;
      if (reducedMotion || remaining <= 0.5) {
        scrollToBottom(column);
        frame.current = 0;
        return;
      }
      element.scrollTop += remaining * GLIDE_STEP;
      frame.current = requestAnimationFrame(step);
    };
    step();
  }, [column, reducedMotion, stopGliding]);

  // Following jumps: each scrolled frame repaints the whole column, and the live end
  // moves up to ten times a second. Only the way back from far up glides, and a glide
  // under way already keeps up with new lines.
  const keepAtEnd = useCallback(() => {
    if (following && frame.current === 0) scrollToBottom(column);
  }, [following, column]);

  useLayoutEffect(keepAtEnd, [contentKey, keepAtEnd]);

  useEffect(() => {
    const element = column.current;
    if (element === null) return;
    const markUser = () => {
      userScrollUntil.current = performance.now() + USER_SCROLL_WINDOW_MS;
      stopGliding();
    };
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey) markUser();
    };
    const onKey = (event: KeyboardEvent) => {
      if (SCROLL_KEYS.has(event.key) && event.target === element) markUser();
    };
    const onPointer = (event: PointerEvent) => {
      // A press beside the content is on the scroll bar.
      if (event.offsetX > element.clientWidth) markUser();
    };
    const onScroll = () => {
      if (performance.now() > userScrollUntil.current) return;
      const distance = element.scrollHeight - element.clientHeight - element.scrollTop;
      setFollowing(distance <= BOTTOM_ZONE_PX);
    };
    element.addEventListener('wheel', onWheel, { passive: true });
    element.addEventListener('touchmove', markUser, { passive: true });
    element.addEventListener('keydown', onKey);
    element.addEventListener('pointerdown', onPointer);
    element.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      stopGliding();
      element.removeEventListener('wheel', onWheel);
      element.removeEventListener('touchmove', markUser);
      element.removeEventListener('keydown', onKey);
      element.removeEventListener('pointerdown', onPointer);
      element.removeEventListener('scroll', onScroll);
    };
  }, [column, stopGliding]);

  const backToLive = useCallback(() => {
    setFollowing(true);
    glideToEnd();
  }, [glideToEnd]);
  const leave = useCallback(() => {
    stopGliding();
    setFollowing(false);
  }, [stopGliding]);
  return { following, backToLive, leave, keepAtEnd };
}

function scrollToBottom(column: RefObject<HTMLElement | null>): void {
  const element = column.current;
  if (element !== null) element.scrollTop = element.scrollHeight;
}
