// While the column follows the live end, older rows recede so the eye stays on the
// newest text.

const OPACITY_BY_DISTANCE = [1, 0.82, 0.66, 0.52] as const;
const OLDEST_OPACITY = 0.38;

/** Opacity of a row `distance` rows before the newest (0 = newest). */
export function rowOpacity(distance: number, following: boolean): number {
  if (!following) return 1;
  return OPACITY_BY_DISTANCE[distance] ?? OLDEST_OPACITY;
}
