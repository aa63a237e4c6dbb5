import type { AsrClock } from '../../asr/environment';
import type { Log } from '../../bridge/events';
import { GatewayError, type GatewayClient, type MeterStatus, type UsageReport } from '../../gateway';
import type { UsageOutbox } from './usageOutbox';

// Reports the recognition time of one service-mode session to the gateway, and
// stops the recording when usage has gone unreported for too long (the gateway
// must be able to bill what it issued keys for).

const TICK_MS = 1000;
const REPORT_EVERY_MS = 120_000;
const RETRY_AFTER_FAILURE_MS = 30_000;
const OFFLINE_AFTER_SECONDS = 600;
const FINAL_TIMEOUT_MS = 8000;

export type MeterStopReason = 'offline' | 'auth.invalid' | 'user.disabled';

export interface ServiceMeterDeps {
  readonly client: () => Pick<GatewayClient, 'asrUsage'>;
  readonly outbox: UsageOutbox;
  readonly clock: AsrClock;
  readonly wallNow: () => number;
  readonly session: string;
  readonly newRequestId: () => string;
  readonly log: Log;
  readonly onStatus: (status: MeterStatus) => void;
  readonly onStop: (reason: MeterStopReason) => void;
}

export class ServiceMeter {
  private audioMs = 0;
  private outputTokens: number | null = null;
  private ackedSeconds = 0;
  private sentSeconds = 0;
  private ackedTokens = 0;
  private seq = 0;
  private lastAttemptAt: number;
  private failed = false;
  private keysUnconfirmed = false;
  private endedUnconfirmed = false;
  private sending: Promise<void> | null = null;
  private status: MeterStatus | null = null;
  private timer: ReturnType<AsrClock['setTimeout']> | null = null;
  private stopped = false;
  private finished: Promise<void> | null = null;
  /** Ends a regular report still under way when the session finishes: the final one replaces it. */
  private readonly regular = new AbortController();

  constructor(private readonly deps: ServiceMeterDeps) {
    this.lastAttemptAt = deps.clock.now();
  }

  start(): void {
    this.publish();
    this.schedule();
  }

  addAudioMs(ms: number): void {
    this.audioMs += ms;
  }

  addOutputTokens(tokens: number): void {
    this.outputTokens = (this.outputTokens ?? 0) + tokens;
  }

  keyIssued(): void {
    this.keysUnconfirmed = true;
  }

  connectionEnded(): void {
    if (this.keysUnconfirmed) this.endedUnconfirmed = true;
  }

  /** Seconds counted so far. */
  get seconds(): number {
    return this.audioMs / 1000;
  }

  /** Ends the ticks and sends the final report (once). */
  finish(): Promise<void> {
    this.finished ??= this.sendFinal();
    return this.finished;
  }

  private schedule(): void {
    this.timer = this.deps.clock.setTimeout(() => {
      this.timer = null;
      this.tick();
      if (this.finished === null) this.schedule();
    }, TICK_MS);
  }

  private tick(): void {
    this.publish();
    if (this.status?.verdict === 'offline') {
      this.stop('offline');
      return;
    }
    if (this.sending !== null) return;
    const waitMs = this.failed ? RETRY_AFTER_FAILURE_MS : REPORT_EVERY_MS;
    const due = this.deps.clock.now() - this.lastAttemptAt >= waitMs && this.hasNewUsage();
    if (this.endedUnconfirmed || due) void this.send(false, this.regular.signal);
  }

  private publish(): void {
    const verdict = this.seconds - this.ackedSeconds >= OFFLINE_AFTER_SECONDS ? 'offline' : 'ok';
    if (this.status?.verdict === verdict && this.status.offline === this.failed) return;
    this.status = { verdict, offline: this.failed };
    this.deps.onStatus(this.status);
  }

  private stop(reason: MeterStopReason): void {
    if (this.stopped || this.finished !== null) return;
    this.stopped = true;
    this.deps.onStop(reason);
  }

  /** Usage the gateway has not acknowledged yet (a failed report's included). */
  private hasNewUsage(): boolean {
    return roundedSeconds(this.seconds) > this.ackedSeconds || (this.outputTokens ?? 0) > this.ackedTokens;
  }

  private send(final: boolean, signal?: AbortSignal): Promise<void> {
    const sending = this.report(final, signal).finally(() => {
      if (this.sending === sending) this.sending = null;
    });
    this.sending = sending;
    return sending;
  }

  private async report(final: boolean, signal?: AbortSignal): Promise<void> {
    const { deps } = this;
    this.lastAttemptAt = deps.clock.now();
    this.endedUnconfirmed = false;
    this.seq += 1;
    const report: UsageReport = {
      session: deps.session,
      seq: this.seq,
      seconds: Math.max(roundedSeconds(this.seconds), this.sentSeconds),
      ...(this.outputTokens === null ? {} : { outputTokens: this.outputTokens }),
      final,
      requestId: deps.newRequestId(),
    };
    this.sentSeconds = report.seconds;
    try {
      await deps.outbox.put({ ...report, t: deps.wallNow() });
    } catch {
      deps.log('warn', 'official.usage_outbox_failed');
    }
    try {
      const answer = await deps.client().asrUsage(report, { ...(signal === undefined ? {} : { signal }), ...(final ? { timeoutMs: FINAL_TIMEOUT_MS } : {}) });
      this.ackedSeconds = Math.max(this.ackedSeconds, report.seconds);
      this.ackedTokens = Math.max(this.ackedTokens, report.outputTokens ?? 0);
      this.keysUnconfirmed = false;
      this.failed = false;
      await deps.outbox.remove(report.session, report.seq).catch(() => undefined);
      if (answer.disabled) this.stop('user.disabled');
    } catch (failure) {
      // Cancelled by the finish, which sends the final report next: not a failure to show.
      if (!final && signal?.aborted === true) return;
      const code = failure instanceof GatewayError ? failure.code : 'protocol';
      if (code === 'auth.invalid' || code === 'user.disabled') this.stop(code);
      else this.failed = true;
    }
    if (!final) this.publish();
  }

  private async sendFinal(): Promise<void> {
    if (this.timer !== null) this.deps.clock.clearTimeout(this.timer);
    this.timer = null;
    this.regular.abort();
    await this.sending;
    if (this.audioMs === 0 && this.seq === 0) return;
    const abort = new AbortController();
    const limit = this.deps.clock.setTimeout(() => abort.abort(), FINAL_TIMEOUT_MS);
    try {
      await this.send(true, abort.signal);
    } finally {
      this.deps.clock.clearTimeout(limit);
    }
  }
}

/** Down to a tenth of a second; the gateway bills in tenths. */
function roundedSeconds(seconds: number): number {
  return Math.floor(seconds * 10) / 10;
}
