import type { SessionConfig } from './config';

// How often the machine may try to connect. Service mode limits attempts per
// window and keeps a reserve for the moment the network comes back; own keys
// have no limit and only back off.

export type RetryConfig = Pick<
  SessionConfig,
  'backoffMs' | 'bufferedBackoffMaxMs' | 'fastRetries' | 'slowRetryMs' | 'maxAttemptsPerWindow' | 'attemptWindowMs' | 'recoveryAttemptReserve' | 'reserveReleaseMs'
>;

export class AttemptLog {
  private times: number[] = [];

  constructor(private readonly config: RetryConfig) {}

  record(nowMs: number): void {
    this.times.push(nowMs);
    this.forgetBefore(nowMs - this.config.attemptWindowMs);
  }

  /** Wait before a normal attempt (keeps the recovery reserve) or a recovery attempt. */
  budgetWaitMs(nowMs: number, recovery: boolean): number {
    const max = this.config.maxAttemptsPerWindow;
    if (max === null) return 0;
    const full = this.slotWaitMs(nowMs, max);
    if (recovery) return full;
    const last = this.times[this.times.length - 1];
    const reserveOpens = last === undefined ? 0 : last + this.config.reserveReleaseMs - nowMs;
    return Math.min(this.slotWaitMs(nowMs, max - this.config.recoveryAttemptReserve), Math.max(full, reserveOpens));
  }

  /** Delay before attempt `attempt` (counted from 0). */
  retryDelayMs(attempt: number, nowMs: number, audioBuffered: boolean): number {
    const { backoffMs } = this.config;
    let delay = backoffMs[Math.min(attempt, backoffMs.length - 1)] ?? 0;
    if (audioBuffered) delay = Math.min(delay, this.config.bufferedBackoffMaxMs);
    if (attempt >= this.config.fastRetries || !this.quickRetryFits(nowMs + delay)) delay = Math.max(delay, this.config.slowRetryMs);
    return delay;
  }

  /** Time until fewer than `size` attempts lie in the window. */
  private slotWaitMs(nowMs: number, size: number): number {
    const inWindow = this.times.filter((time) => time > nowMs - this.config.attemptWindowMs);
    if (inWindow.length < size) return 0;
    const nthMostRecent = inWindow[inWindow.length - size]!;
    return Math.max(0, nthMostRecent + this.config.attemptWindowMs - nowMs);
  }

  /**
   * A quick retry is wasted when the slow retries that may follow it would then
   * overfill a window and have to wait anyway.
   */
  private quickRetryFits(plannedMs: number): boolean {
    const max = this.config.maxAttemptsPerWindow;
    if (max === null) return true;
    const { slowRetryMs, attemptWindowMs } = this.config;
    const series = [...this.times, plannedMs];
    for (let k = 1; k * slowRetryMs < 2 * attemptWindowMs; k += 1) series.push(plannedMs + k * slowRetryMs);
    return series.every((start) => series.filter((time) => time >= start && time < start + attemptWindowMs).length <= max);
  }

  private forgetBefore(ms: number): void {
    this.times = this.times.filter((time) => time > ms);
  }
}
