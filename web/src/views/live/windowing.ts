// Long lectures hold thousands of lines; only the tail is rendered. The start moves in
// blocks so that a new line rarely changes it, and back in bigger steps when the
// reader scrolls up or a citation targets an earlier line.

export const RENDER_BLOCK = 60;
export const BACK_STEP = 300;

/** The first rendered index while following the live end: 60 to 119 lines stay rendered. */
export function tailStart(count: number): number {
  return Math.max(0, Math.floor((count - RENDER_BLOCK) / RENDER_BLOCK) * RENDER_BLOCK);
}

/** One step back from `start`, toward index 0. */
export function stepBack(start: number): number {
  return Math.max(0, start - BACK_STEP);
}
