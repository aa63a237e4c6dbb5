import type { AsrClock, TimerHandle } from '../environment';

interface Timer {
  readonly id: number;
  readonly at: number;
  readonly callback: () => void;
}

/** A clock that moves only when a test says so; timers fire in time order. */
export class ManualClock implements AsrClock {
  private time = 0;
  private nextId = 1;
  /** In the order they were set. */
  private readonly timers = new Map<number, Timer>();

  now(): number {
    return this.time;
  }

  setTimeout(callback: () => void, ms: number): TimerHandle {
    const id = this.nextId;
    this.nextId += 1;
    this.timers.set(id, { id, at: this.time + Math.max(0, ms), callback });
    return id;
  }

  clearTimeout(handle: TimerHandle): void {
    this.timers.delete(handle as number);
  }

  get pending(): number {
    return this.timers.size;
  }

  /** Moves time forward by `ms`, running each timer that falls due on the way. */
  advance(ms: number): void {
    const end = this.time + ms;
    for (let due = this.earliestBy(end); due !== null; due = this.earliestBy(end)) {
      this.timers.delete(due.id);
      this.time = Math.max(this.time, due.at);
      due.callback();
    }
    this.time = end;
  }

  /** The timer due first by `end`; of timers due at the same time, the one set first. */
  private earliestBy(end: number): Timer | null {
    let earliest: Timer | null = null;
    for (const timer of this.timers.values()) {
      if (timer.at <= end && (earliest === null || timer.at < earliest.at)) earliest = timer;
    }
    return earliest;
  }
}
