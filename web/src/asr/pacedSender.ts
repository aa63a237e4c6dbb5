import type { AsrClock, TimerHandle } from './environment';

// Some services refuse audio faster than real time. A replay of buffered audio
// after a reconnect is therefore let out in chunks against a credit of audio time
// that grows with real time (times a speed-up) and never exceeds a short burst.

export interface PacedSenderOptions {
  readonly sampleRate: number;
  readonly chunkMs: number;
  /** How much faster than real time audio may go on average. */
  readonly speedUp: number;
  readonly clock: AsrClock;
  readonly sendChunk: (chunk: Int16Array) => void;
  /** Audio that may leave at once; also the most credit that builds up. */
  readonly burstMs?: number;
}

const DEFAULT_BURST_MS = 600;
const PUMP_INTERVAL_MS = 100;

export class PacedSender {
  private readonly queue: Int16Array[] = [];
  private queuedSamples = 0;
  private creditMs: number;
  private lastMs: number;
  private timer: TimerHandle | null = null;
  private drainWaiters: Array<() => void> = [];
  private readonly chunkSamples: number;
  private readonly burstMs: number;

  constructor(private readonly options: PacedSenderOptions) {
    this.burstMs = options.burstMs ?? DEFAULT_BURST_MS;
    this.creditMs = this.burstMs;
    this.lastMs = options.clock.now();
    this.chunkSamples = Math.round((options.sampleRate * options.chunkMs) / 1000);
  }

  /** Audio waiting to be sent, in milliseconds. */
  get queuedMs(): number {
    return (this.queuedSamples * 1000) / this.options.sampleRate;
  }

  push(samples: Int16Array): void {
    if (samples.length === 0) return;
    this.queue.push(samples.slice());
    this.queuedSamples += samples.length;
    this.pump(false);
  }

  /**
   * Sends everything queued (a short last chunk too) at the paced rate; settles
   * once the queue is empty or `timeoutMs` has passed.
   */
  drain(timeoutMs: number): Promise<void> {
    this.pump(true);
    if (this.queuedSamples === 0) return Promise.resolve();
    return new Promise((resolve) => {
      const timer = this.options.clock.setTimeout(() => finish(), timeoutMs);
      const finish = () => {
        this.options.clock.clearTimeout(timer);
        this.drainWaiters = this.drainWaiters.filter((waiter) => waiter !== finish);
        resolve();
      };
      this.drainWaiters.push(finish);
    });
  }

  /** Forgets the queue (the socket is gone). */
  drop(): void {
    this.queue.length = 0;
    this.queuedSamples = 0;
    this.stopTimer();
    this.settleDrain();
  }

  private pump(flush: boolean): void {
    const { clock, sampleRate, speedUp } = this.options;
    const now = clock.now();
    this.creditMs = Math.min(this.burstMs, this.creditMs + (now - this.lastMs) * speedUp);
    this.lastMs = now;
    const draining = flush || this.drainWaiters.length > 0;
    while (this.queuedSamples > 0) {
      const size = Math.min(this.chunkSamples, this.queuedSamples);
      if (size < this.chunkSamples && !draining) break;
      const costMs = (size * 1000) / sampleRate;
      if (costMs > this.creditMs) break;
      this.creditMs -= costMs;
      this.options.sendChunk(this.take(size));
    }
    if (this.queuedSamples === 0) this.settleDrain();
    this.schedule();
  }

  private schedule(): void {
    this.stopTimer();
    // A short rest waits for more frames, unless a drain wants it out.
    const waiting = this.queuedSamples >= this.chunkSamples || (this.queuedSamples > 0 && this.drainWaiters.length > 0);
    if (!waiting) return;
    this.timer = this.options.clock.setTimeout(() => {
      this.timer = null;
      this.pump(false);
    }, PUMP_INTERVAL_MS);
  }

  private take(size: number): Int16Array {
    const chunk = new Int16Array(size);
    let filled = 0;
    while (filled < size) {
      const head = this.queue[0]!;
      const part = Math.min(head.length, size - filled);
      chunk.set(head.subarray(0, part), filled);
      filled += part;
      if (part === head.length) this.queue.shift();
      else this.queue[0] = head.subarray(part);
    }
    this.queuedSamples -= size;
    return chunk;
  }

  private stopTimer(): void {
    if (this.timer === null) return;
    this.options.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  private settleDrain(): void {
    for (const waiter of this.drainWaiters.splice(0)) waiter();
  }
}
