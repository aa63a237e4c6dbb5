import type { RecognitionEvent } from './events';

// Services that transcribe locally cut segments answer each one on its own, and
// not necessarily in order. Results wait here until every earlier segment has
// its own, so captions keep the order in which they were spoken.

export interface QueuedSegment {
  readonly id: number;
  readonly startMs: number;
  readonly endMs: number;
}

interface Entry extends QueuedSegment {
  /** The segment's text once the service answered; empty when it heard nothing. */
  text: string | null;
}

export class SegmentQueue {
  private readonly entries: Entry[] = [];
  private nextId = 1;

  /** Segments cut but not yet released. */
  get pending(): number {
    return this.entries.length;
  }

  /** Start of the oldest segment not yet released. */
  get oldestStartMs(): number | undefined {
    return this.entries[0]?.startMs;
  }

  add(startMs: number, endMs: number): QueuedSegment {
    const entry: Entry = { id: this.nextId, startMs, endMs, text: null };
    this.nextId += 1;
    this.entries.push(entry);
    return entry;
  }

  /** Records a segment's text; unknown or released segments are ignored. */
  settle(id: number, text: string): void {
    const entry = this.entries.find((candidate) => candidate.id === id);
    if (entry !== undefined) entry.text = text;
  }

  /** Forgets a segment the service refused; later ones no longer wait for it. */
  drop(id: number): void {
    const index = this.entries.findIndex((candidate) => candidate.id === id);
    if (index >= 0) this.entries.splice(index, 1);
  }

  /**
   * Emits the answered segments at the head of the queue, each as a final (unless
   * it heard nothing) over the segment's times and an endpoint at its end.
   */
  release(emit: (event: RecognitionEvent) => void): void {
    for (let head = this.entries[0]; head !== undefined && head.text !== null; head = this.entries[0]) {
      this.entries.shift();
      const text = head.text.trim();
      if (text !== '') emit({ type: 'final', text, startMs: head.startMs, endMs: head.endMs });
      emit({ type: 'endpoint', tMs: head.endMs });
    }
  }
}
