import type { TranslationEvent } from '../../asr/events';

// Attaches a provider's own translation to the sentences the segmenter cut. The
// provider refers to the start time of the source it translated; chunks that
// refer to the same sentence are joined, and those past the last sentence belong
// to the live line.

export interface AlignedSentence {
  readonly id: string;
  readonly startMs: number;
  readonly endMs: number;
  /** Whether this sentence wants a translation at all. */
  readonly translate: boolean;
}

export type AlignerUpdate = { readonly type: 'live'; readonly text: string } | { readonly type: 'sentence'; readonly id: string; readonly text: string };

interface Chunk {
  readonly refMs: number;
  readonly text: string;
}

const KEPT_SENTENCES = 30;
const LIVE = Symbol('live');
type Target = string | typeof LIVE;

export class TranslationAligner {
  private sentences: AlignedSentence[] = [];
  private finals: Chunk[] = [];
  private tentative: Chunk | null = null;
  private lastFinalRefMs = Number.NEGATIVE_INFINITY;
  /** Chunks referring to times before this belong to sentences no longer kept. */
  private floorMs = Number.NEGATIVE_INFINITY;
  private reported = new Map<Target, string>();

  addSentence(sentence: AlignedSentence): AlignerUpdate[] {
    this.sentences.push(sentence);
    if (this.sentences.length > KEPT_SENTENCES) {
      const dropped = this.sentences.shift()!;
      this.reported.delete(dropped.id);
      this.floorMs = this.sentences[0]!.startMs;
      this.finals = this.finals.filter((chunk) => chunk.refMs >= this.floorMs);
      if (this.tentative !== null && this.tentative.refMs < this.floorMs) this.tentative = null;
    }
    return this.updates(true);
  }

  push(event: TranslationEvent): AlignerUpdate[] {
    if (event.refStartMs < this.floorMs) return [];
    const chunk = { refMs: Math.max(event.refStartMs, this.lastFinalRefMs), text: event.text };
    if (event.final) {
      this.finals.push(chunk);
      this.lastFinalRefMs = chunk.refMs;
      this.tentative = null;
    } else {
      this.tentative = chunk;
    }
    return this.updates(false);
  }

  reset(): void {
    this.sentences = [];
    this.finals = [];
    this.tentative = null;
    this.lastFinalRefMs = Number.NEGATIVE_INFINITY;
    this.floorMs = Number.NEGATIVE_INFINITY;
    this.reported.clear();
  }

  private targetOf(refMs: number): Target {
    const last = this.sentences[this.sentences.length - 1];
    if (last === undefined || refMs >= last.endMs) return LIVE;
    let target = this.sentences[0]!;
    for (const sentence of this.sentences) if (sentence.startMs <= refMs) target = sentence;
    return target.id;
  }

  private updates(sentenceAdded: boolean): AlignerUpdate[] {
    const texts = new Map<Target, string>();
    for (const chunk of this.tentative === null ? this.finals : [...this.finals, this.tentative]) {
      const target = this.targetOf(chunk.refMs);
      texts.set(target, (texts.get(target) ?? '') + chunk.text);
    }
    const out: AlignerUpdate[] = [];
    const liveText = (texts.get(LIVE) ?? '').trim();
    if (liveText !== (this.reported.get(LIVE) ?? '') || (sentenceAdded && liveText !== '')) {
      this.reported.set(LIVE, liveText);
      out.push({ type: 'live', text: liveText });
    }
    for (const sentence of this.sentences) {
      if (!sentence.translate) continue;
      const text = (texts.get(sentence.id) ?? '').trim();
      if (text === (this.reported.get(sentence.id) ?? '')) continue;
      this.reported.set(sentence.id, text);
      out.push({ type: 'sentence', id: sentence.id, text });
    }
    return out;
  }
}
