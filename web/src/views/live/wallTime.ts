const pad = (value: number) => String(value).padStart(2, '0');

/** Local wall time as HH:MM:SS. */
export function formatWallTime(wallMs: number): string {
  const date = new Date(wallMs);
  return `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}
