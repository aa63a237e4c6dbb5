import { useEffect, useState } from 'react';

/** Redraws the caller once at `atMs` (wall time), for states that end by themselves. */
export function useRedrawAt(atMs: number | null, now: () => number): void {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (atMs === null) return;
    const wait = atMs - now();
    if (wait <= 0) return;
    const timer = setTimeout(() => setTick((tick) => tick + 1), wait);
    return () => clearTimeout(timer);
  }, [atMs, now]);
}
