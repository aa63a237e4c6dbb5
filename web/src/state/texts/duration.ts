import type { TextParams } from './lookup';

type DurationKey =
  | 'duration.seconds'
  | 'duration.minutes'
  | 'duration.minutesSeconds'
  | 'duration.hours'
  | 'duration.hoursMinutes'
  | 'duration.days'
  | 'duration.daysHours';

export type DurationText = (key: DurationKey, params: TextParams) => string;

const MINUTE = 60;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/**
 * A duration in milliseconds as a short text in whole seconds (never "0 sec": even a
 * blink of a recording took some time). Seconds are shown only under ten minutes,
 * where they still matter; the smaller unit is dropped when it is zero.
 */
export function formatDurationWith(text: DurationText, ms: number): string {
  const total = Number.isFinite(ms) ? Math.max(1, Math.round(ms / 1000)) : 1;
  if (total < MINUTE) return text('duration.seconds', { n: total });
  if (total < HOUR) {
    const minutes = Math.floor(total / MINUTE);
    const seconds = total % MINUTE;
    if (minutes < 10 && seconds !== 0) return text('duration.minutesSeconds', { m: minutes, s: seconds });
    return text('duration.minutes', { n: minutes });
  }
  if (total < DAY) {
    const hours = Math.floor(total / HOUR);
    const minutes = Math.floor((total % HOUR) / MINUTE);
    if (minutes !== 0) return text('duration.hoursMinutes', { h: hours, m: minutes });
    return text('duration.hours', { n: hours });
  }
  const days = Math.floor(total / DAY);
  const hours = Math.floor((total % DAY) / HOUR);
  if (hours !== 0) return text('duration.daysHours', { d: days, h: hours });
  return text('duration.days', { n: days });
}
