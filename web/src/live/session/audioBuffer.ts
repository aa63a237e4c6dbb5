// Frames on the session time line, bounded by duration. Eviction never loses track
// of what it threw away: the evicted span is reported as a gap when frames are taken.

export const SAMPLES_PER_MS = 16;

export interface TimedFrame {
  readonly samples: Int16Array;
  readonly startMs: number;
}

export interface Span {
  readonly fromMs: number;
  readonly toMs: number;
}

export interface TakenAudio {
  readonly frames: TimedFrame[];
  /** The evicted audio after the taken point: lost for good. */
  readonly gap: Span | null;
}

export function frameEndMs(frame: TimedFrame): number {
  return frame.startMs + frame.samples.length / SAMPLES_PER_MS;
}

export function framesDurationMs(frames: readonly TimedFrame[]): number {
  return frames.reduce((sum, frame) => sum + frame.samples.length, 0) / SAMPLES_PER_MS;
}

export function joinSamples(frames: readonly TimedFrame[]): Int16Array {
  const joined = new Int16Array(frames.reduce((sum, frame) => sum + frame.samples.length, 0));
  let at = 0;
  for (const frame of frames) {
    joined.set(frame.samples, at);
    at += frame.samples.length;
  }
  return joined;
}

export class AudioBuffer {
  // A queue with a moving head: eviction at 50 frames a second must not shift the array.
  private frames: TimedFrame[] = [];
  private head = 0;
  private samples = 0;
  private evicted: Span | null = null;

  constructor(private capacityMs: number) {}

  setCapacity(ms: number): void {
    this.capacityMs = ms;
  }

  get count(): number {
    return this.frames.length - this.head;
  }

  durationMs(): number {
    return this.samples / SAMPLES_PER_MS;
  }

  append(frame: TimedFrame): void {
    this.frames.push(frame);
    this.samples += frame.samples.length;
    while (this.samples / SAMPLES_PER_MS > this.capacityMs && this.count > 1) this.evictOldest();
  }

  /** Frames starting at or after `ms`, plus the evicted part after it. Empties the buffer. */
  takeFrom(ms: number): TakenAudio {
    return this.take(ms, (frame) => frame.startMs >= ms);
  }

  /** Frames ending after `ms`, plus the evicted part after it. Empties the buffer. */
  takeEndingAfter(ms: number): TakenAudio {
    return this.take(ms, (frame) => frameEndMs(frame) > ms);
  }

  takeAll(): TakenAudio {
    return this.take(Number.NEGATIVE_INFINITY, () => true);
  }

  /** Forgets frames that end at or before `ms`. */
  dropEndingBy(ms: number): void {
    while (this.count > 0 && frameEndMs(this.frames[this.head]!) <= ms) this.removeHead();
    if (this.evicted !== null && this.evicted.toMs <= ms) this.evicted = null;
    this.compact();
  }

  /** From the evicted start (or the first frame) to the end of the last frame. */
  span(): Span | null {
    const last = this.frames[this.frames.length - 1];
    if (this.count === 0 || last === undefined) return this.evicted;
    return { fromMs: this.evicted?.fromMs ?? this.frames[this.head]!.startMs, toMs: frameEndMs(last) };
  }

  clear(): void {
    this.frames = [];
    this.head = 0;
    this.samples = 0;
    this.evicted = null;
  }

  private take(ms: number, keep: (frame: TimedFrame) => boolean): TakenAudio {
    const frames = this.frames.slice(this.head).filter(keep);
    const gap = this.evicted !== null && this.evicted.toMs > ms ? { fromMs: Math.max(this.evicted.fromMs, ms), toMs: this.evicted.toMs } : null;
    this.clear();
    return { frames, gap };
  }

  private evictOldest(): void {
    const frame = this.frames[this.head]!;
    this.evicted = { fromMs: this.evicted?.fromMs ?? frame.startMs, toMs: frameEndMs(frame) };
    this.removeHead();
    this.compact();
  }

  private removeHead(): void {
    this.samples -= this.frames[this.head]!.samples.length;
    this.head += 1;
  }

  private compact(): void {
    if (this.head > 1024 && this.head * 2 > this.frames.length) {
      this.frames = this.frames.slice(this.head);
      this.head = 0;
    }
  }
}
