export const PANEL_MIN_PX = 300;
export const PANEL_MAX_PX = 520;
export const MAIN_MIN_PX = 400;

/** The panel width kept within its bounds and leaving the main area its minimum. */
export function clampPanelWidth(width: number, viewWidth: number): number {
  const roomLeft = viewWidth - MAIN_MIN_PX;
  return Math.max(PANEL_MIN_PX, Math.min(width, PANEL_MAX_PX, roomLeft));
}
