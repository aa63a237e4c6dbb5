import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

// The column follows the live end while the reader is near the bottom. Only scrolling
// the reader did (wheel, touch, keys, scroll bar) can leave the bottom: content that
// grows under a following column never counts as leaving it.

export const BOTTOM_ZONE_PX = 48;
const USER_SCROLL_WINDOW_MS = 250;
const FOLLOW_STEP = 0.22;
const SCROLL_KEYS = new Set(['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End', ' ']);

export interface Following {
  readonly following: boolean;
  /** Scrolls to the live end and follows it again. */
  readonly backToLive: () => void;
  /** Stops following without scrolling (a citation jump). */
  readonly leave: () => void;
}

export function useFollowing(column: RefObject<HTMLElement | null>, contentKey: unknown, reducedMotion: boolean): Following {
  const [following, setFollowing] = useState(true);
  const userScrollUntil = useRef(0);
  const frame = useRef(0);

  const scrollToEnd = useCallback(() => {
    cancelAnimationFrame(frame.current);
    const element = column.current;
    if (element === null) return;
    const step = () => {
      const remaining = element.scrollHeight - element.clientHeight - element.scrollTop;
      if (reducedMotion || remaining <= 0.5) {
        element.scrollTop = element.scrollHeight;
        return;
      }
      element.scrollTop += remaining * FOLLOW_STEP;
      frame.current = requestAnimationFrame(step);
    };
    step();
  }, [column, reducedMotion]);

  useLayoutEffect(() => {
    if (following) scrollToEnd();
  }, [following, contentKey, scrollToEnd]);

  useEffect(() => {
    const element = column.current;
    if (element === null) return;
    const markUser = () => {
      userScrollUntil.current = performance.now() + USER_SCROLL_WINDOW_MS;
      cancelAnimationFrame(frame.current);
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
      cancelAnimationFrame(frame.current);
      element.removeEventListener('wheel', onWheel);
      element.removeEventListener('touchmove', markUser);
      element.removeEventListener('keydown', onKey);
      element.removeEventListener('pointerdown', onPointer);
      element.removeEventListener('scroll', onScroll);
    };
  }, [column]);

  const backToLive = useCallback(() => {
    setFollowing(true);
    scrollToEnd();
  }, [scrollToEnd]);
  const leave = useCallback(() => {
    cancelAnimationFrame(frame.current);
    setFollowing(false);
  }, []);
  return { following, backToLive, leave };
}
