import type { AsrClock, TimerHandle } from '../../asr/environment';

// The recognition context only changes by reconnecting. An urgent change (another
// course) reconnects at once; others (a new glossary term) wait until the
// connection is 31 minutes old, so a lecture does not reconnect for every term.

export const URGENT_DELAY_MS = 600;
export const CONTEXT_AGE_MS = 1_860_000;
const AGE_SLACK_MS = 1000;

export class ContextRefresh {
  private revision = 0;
  private connectedRevision = 0;
  private urgentRevision = 0;
  private lastConnectAt: number;
  private timer: TimerHandle | null = null;
  private timerUrgent = false;

  constructor(
    private readonly clock: AsrClock,
    private readonly reconnect: () => void,
  ) {
    this.lastConnectAt = clock.now();
  }

  /** A connection attempt takes the context as it is now. */
  connected(): void {
    this.connectedRevision = this.revision;
    this.lastConnectAt = this.clock.now();
  }

  changed(urgent: boolean): void {
    this.revision += 1;
    if (urgent) this.urgentRevision = this.revision;
    this.schedule();
  }

  /** Gives whether the connection is behind the context. */
  behind(): boolean {
    return this.connectedRevision < this.revision;
  }

  schedule(): void {
    if (this.timer !== null && this.timerUrgent) return;
    this.cancel();
    const urgent = this.connectedRevision < this.urgentRevision;
    const delay = urgent ? URGENT_DELAY_MS : Math.max(URGENT_DELAY_MS, CONTEXT_AGE_MS - (this.clock.now() - this.lastConnectAt));
    this.timerUrgent = urgent;
    this.timer = this.clock.setTimeout(() => this.fire(), delay);
  }

  private fire(): void {
    this.timer = null;
    if (!this.behind()) return;
    const urgent = this.connectedRevision < this.urgentRevision;
    if (urgent || this.clock.now() - this.lastConnectAt >= CONTEXT_AGE_MS - AGE_SLACK_MS) this.reconnect();
    else this.schedule();
  }

  cancel(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
    this.timerUrgent = false;
  }
}
