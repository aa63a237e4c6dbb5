import { protocolError } from '../../asrError';
import type { SegmentQueue } from '../../segmentQueue';

// Ties the service's conversation items to the segments cut here: each commit
// creates one item, so a "committed" belongs to the oldest segment not yet tied.
// Transcripts may stream in before the commit is confirmed and may finish out of
// order; finished ones go to the segment queue, which keeps the spoken order.

/** A hostile or broken service could otherwise make these grow without end. */
const MAX_OPEN_ITEMS = 100;
const MAX_ITEM_CHARS = 10_000;
const REMEMBERED_FINISHED = 256;

export class TranscriptItems {
  /** Segments whose commit the service has not confirmed yet, oldest first. */
  private readonly uncommitted: number[] = [];
  private readonly segmentOf = new Map<string, number>();
  /** Text so far of items not finished, in the order they appeared. */
  private readonly unfinished = new Map<string, string>();
  /** Finished items whose commit has not been confirmed yet. */
  private readonly early = new Map<string, string>();
  /** Recently finished items; late deltas for them are stale. */
  private readonly finished = new Set<string>();

  constructor(private readonly queue: SegmentQueue) {}

  /** A segment was committed to the service. */
  cut(segmentId: number): void {
    this.uncommitted.push(segmentId);
  }

  committed(itemId: string): void {
    const segmentId = this.uncommitted.shift();
    if (segmentId === undefined || this.segmentOf.has(itemId)) throw protocolError('openai commit without a segment');
    const text = this.early.get(itemId);
    if (text === undefined) {
      this.segmentOf.set(itemId, segmentId);
      return;
    }
    this.early.delete(itemId);
    this.queue.settle(segmentId, text);
  }

  /** The service refused the oldest commit because its audio was empty. */
  commitRefused(): void {
    const segmentId = this.uncommitted.shift();
    if (segmentId !== undefined) this.queue.drop(segmentId);
  }

  delta(itemId: string, delta: string): void {
    if (this.finished.has(itemId)) return;
    const text = (this.unfinished.get(itemId) ?? '') + delta;
    if (text.length > MAX_ITEM_CHARS) throw protocolError('openai transcript too long');
    this.unfinished.set(itemId, text);
    if (this.unfinished.size > MAX_OPEN_ITEMS) throw protocolError('openai too many open items');
  }

  /** An item's final text (empty when its transcription failed). */
  finish(itemId: string, text: string): void {
    if (this.finished.has(itemId)) return;
    this.unfinished.delete(itemId);
    this.remember(itemId);
    const segmentId = this.segmentOf.get(itemId);
    if (segmentId !== undefined) {
      this.segmentOf.delete(itemId);
      this.queue.settle(segmentId, text);
      return;
    }
    this.early.set(itemId, text);
    if (this.early.size > MAX_OPEN_ITEMS) throw protocolError('openai too many unclaimed items');
  }

  /** What the unfinished items say so far, joined. */
  partialText(): string {
    return [...this.unfinished.values()]
      .map((text) => text.trim())
      .filter((text) => text !== '')
      .join(' ');
  }

  private remember(itemId: string): void {
    this.finished.add(itemId);
    if (this.finished.size > REMEMBERED_FINISHED) this.finished.delete(this.finished.values().next().value!);
  }
}
