import type { RecognitionEvent } from '../../asr/events';
import { bestBoundary } from './boundary';
import { hasDanglingTail, lastEndsSentence, mostFrequent, splitFinal, type Token, wordCount } from './tokens';
import { endsCjkSentence, endsSentence, isBackChannel, joinTexts } from './words';

// Cuts the recognition stream into sentences: long enough to translate well, short
// enough to read, cut where the speaker pauses or finishes a thought, one speaker
// each, grouped into paragraphs. Provider independent.

export type CutReason = 'punctuation' | 'endpoint' | 'pause' | 'silence' | 'length' | 'flush' | 'speaker';

export interface Sentence {
  readonly source: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly paragraphStart: boolean;
  readonly reason: CutReason;
  readonly language?: string;
  readonly speaker?: string;
}

export type SegmenterOutput =
  | { readonly type: 'live'; readonly text: string; readonly startMs: number | null }
  | { readonly type: 'sentence'; readonly sentence: Sentence };

export interface SegmenterConfig {
  readonly minWordsForPunctuation: number;
  readonly minWordsForPause: number;
  readonly maxWords: number;
  readonly pauseMs: number;
  readonly paragraphGapMs: number;
}

export const DEFAULT_SEGMENTER_CONFIG: SegmenterConfig = {
  minWordsForPunctuation: 4,
  minWordsForPause: 3,
  maxWords: 55,
  pauseMs: 1200,
  paragraphGapMs: 2500,
};

const MAX_ASIDE_WORDS = 4;
const MAX_HOLD_MS = 30_000;
const HOLD_RELEASE_AFTER_MS = 200;

interface PendingPartial {
  readonly text: string;
  readonly startMs: number;
  readonly joinPrevious: boolean;
}

interface SilenceHold {
  /** Session time of the first advance after the hold began; null until then. */
  countFromMs: number | null;
  readonly beganMs: number;
}

export class Segmenter {
  private config: SegmenterConfig;
  private tokens: Token[] = [];
  private partial: PendingPartial | null = null;
  private asides: Token[] = [];
  private trailing: Token[] = [];
  private lastSpeaker: string | null = null;
  private speakerChanged = false;
  private firstSentence = true;
  private previousEndMs: number | null = null;
  private previousDangling = false;
  private hold: SilenceHold | null = null;
  private nowMs = 0;
  private live = { text: '', startMs: null as number | null };
  private out: SegmenterOutput[] = [];

  constructor(config: Partial<SegmenterConfig> = {}) {
    this.config = { ...DEFAULT_SEGMENTER_CONFIG, ...config };
  }

  setParagraphGap(ms: number): void {
    this.config = { ...this.config, paragraphGapMs: ms };
  }

  reset(): void {
    this.tokens = [];
    this.partial = null;
    this.asides = [];
    this.trailing = [];
    this.lastSpeaker = null;
    this.speakerChanged = false;
    this.firstSentence = true;
    this.previousEndMs = null;
    this.previousDangling = false;
    this.hold = null;
    this.nowMs = 0;
    this.live = { text: '', startMs: null };
  }

  /** Silence cuts wait while the connection is re-established. */
  holdSilence(): void {
    this.hold = { countFromMs: null, beganMs: this.nowMs };
  }

  push(event: RecognitionEvent): SegmenterOutput[] {
    this.releaseHoldOn(event);
    switch (event.type) {
      case 'partial': {
        this.pauseCut(event.startMs);
        const text = event.text.trim();
        this.partial = text === '' ? null : { text, startMs: event.startMs, joinPrevious: event.joinPrevious === true };
        break;
      }
      case 'final':
        this.partial = null;
        this.addFinal(splitFinal(event), event.joinPrevious === true);
        break;
      case 'endpoint':
        if (lastEndsSentence(this.tokens) && wordCount(this.tokens) >= 3) this.emit(this.tokens.length, 'endpoint');
        break;
      default:
        break;
    }
    return this.drain();
  }

  advance(nowMs: number): SegmenterOutput[] {
    this.nowMs = nowMs;
    if (this.hold !== null) {
      this.hold.countFromMs ??= nowMs;
      if (nowMs - this.hold.countFromMs >= MAX_HOLD_MS) this.hold = null;
    }
    const last = this.tokens[this.tokens.length - 1];
    if (last !== undefined && this.hold === null && this.partial === null && nowMs - last.endMs >= this.pauseNeededMs() && wordCount(this.tokens) >= this.config.minWordsForPause) {
      this.emit(this.tokens.length, 'silence');
    }
    return this.drain();
  }

  flush(): SegmenterOutput[] {
    this.partial = null;
    this.hold = null;
    this.settleAsides();
    this.emit(this.tokens.length, 'flush');
    return this.drain();
  }

  private releaseHoldOn(event: RecognitionEvent): void {
    if (this.hold === null) return;
    const endMs = event.type === 'partial' || event.type === 'final' ? event.endMs : event.type === 'endpoint' ? event.tMs : null;
    if (endMs === null) return;
    if (endMs > this.hold.beganMs + HOLD_RELEASE_AFTER_MS && endMs >= this.nowMs - this.config.pauseMs) this.hold = null;
  }

  private addFinal(tokens: Token[], joinPrevious: boolean): void {
    let rest = tokens;
    const last = this.tokens[this.tokens.length - 1];
    if (joinPrevious && last !== undefined && tokens.length > 0) {
      const [first, ...others] = tokens;
      last.text += first!.text;
      last.endMs = Math.max(last.endMs, first!.endMs);
      this.punctuationCut();
      this.lengthCut();
      rest = others;
    }
    for (const token of rest) this.addToken(token);
  }

  private addToken(token: Token): void {
    this.pauseCut(token.startMs);
    if (this.asideRule(token)) return;
    this.speakerCut(token);
    this.tokens.push(token);
    this.punctuationCut();
    this.lengthCut();
  }

  /** Gives true when the token was held back as an aside of another speaker. */
  private asideRule(token: Token): boolean {
    const speaker = token.speaker;
    const otherSpeaker = speaker !== undefined && this.lastSpeaker !== null && speaker !== this.lastSpeaker;
    const asidesOfSpeaker = this.asides.every((aside) => aside.speaker === speaker);
    if (otherSpeaker && isBackChannel(token.text) && asidesOfSpeaker && wordCount(this.asides) < MAX_ASIDE_WORDS) {
      this.asides.push(token);
      return true;
    }
    if (this.asides.length > 0 && otherSpeaker && asidesOfSpeaker) {
      // The other speaker goes on: the asides were the start of their own sentence.
      this.emit(this.tokens.length, 'speaker');
      this.tokens = this.asides;
      this.asides = [];
      this.speakerChanged = true;
      this.lastSpeaker = speaker;
      return false;
    }
    this.settleAsides();
    return false;
  }

  private settleAsides(): void {
    if (this.asides.length === 0) return;
    if (this.tokens.length === 0) this.tokens = this.asides;
    else this.trailing.push(...this.asides);
    this.asides = [];
  }

  private speakerCut(token: Token): void {
    const speaker = token.speaker;
    if (speaker === undefined || speaker === this.lastSpeaker) return;
    if (this.lastSpeaker !== null) {
      this.emit(this.tokens.length, 'speaker');
      this.speakerChanged = true;
    }
    this.lastSpeaker = speaker;
  }

  private pauseNeededMs(): number {
    const { pauseMs } = this.config;
    if (lastEndsSentence(this.tokens)) return pauseMs;
    return hasDanglingTail(this.tokens) ? 3 * pauseMs : 2 * pauseMs;
  }

  private pauseCut(atMs: number): void {
    const last = this.tokens[this.tokens.length - 1];
    if (last === undefined) return;
    if (atMs - last.endMs >= this.pauseNeededMs() && wordCount(this.tokens) >= this.config.minWordsForPause) this.emit(this.tokens.length, 'pause');
  }

  private punctuationCut(): void {
    for (;;) {
      let words = 0;
      let cutAfter = -1;
      for (let i = 0; i < this.tokens.length; i += 1) {
        const text = this.tokens[i]!.text;
        words += wordCount(this.tokens, i, i + 1);
        if (endsSentence(text) && (endsCjkSentence(text) || words >= this.config.minWordsForPunctuation)) {
          cutAfter = i;
          break;
        }
      }
      if (cutAfter < 0) return;
      this.emit(cutAfter + 1, 'punctuation');
    }
  }

  private lengthCut(): void {
    const { maxWords, minWordsForPause } = this.config;
    while (wordCount(this.tokens) >= maxWords) {
      const boundary = bestBoundary(this.tokens, minWordsForPause);
      this.emit(boundary ?? this.tokenReaching(maxWords) + 1, 'length');
    }
  }

  private tokenReaching(words: number): number {
    let count = 0;
    for (let i = 0; i < this.tokens.length; i += 1) {
      count += wordCount(this.tokens, i, i + 1);
      if (count >= words) return i;
    }
    return this.tokens.length - 1;
  }

  private emit(count: number, reason: CutReason): void {
    const emitted = this.tokens.splice(0, count);
    const trailing = this.trailing;
    this.trailing = [];
    const all = [...emitted, ...trailing];
    const first = all[0];
    if (first === undefined) return;
    const startMs = first.startMs;
    const endMs = Math.max(...all.map((token) => token.endMs));
    const gapMs = this.previousEndMs === null ? 0 : startMs - this.previousEndMs;
    const paragraphStart = this.speakerChanged || this.firstSentence || (!this.previousDangling && gapMs >= this.config.paragraphGapMs);
    this.speakerChanged = false;
    this.firstSentence = false;
    this.previousEndMs = endMs;
    this.previousDangling = hasDanglingTail(emitted);
    const language = mostFrequent(emitted, 'language');
    const speaker = mostFrequent(emitted, 'speaker');
    const sentence: Sentence = {
      source: joinTexts(all.map((token) => token.text)),
      startMs,
      endMs,
      paragraphStart,
      reason,
      ...(language === undefined ? {} : { language }),
      ...(speaker === undefined ? {} : { speaker }),
    };
    this.out.push({ type: 'sentence', sentence });
  }

  /** The outputs since the last call, with the live line when it changed. */
  private drain(): SegmenterOutput[] {
    this.updateLive();
    const out = this.out;
    this.out = [];
    return out;
  }

  private updateLive(): void {
    const texts = this.tokens.map((token) => token.text);
    const partial = this.partial;
    if (partial !== null) {
      if (partial.joinPrevious && texts.length > 0) texts[texts.length - 1] += partial.text;
      else texts.push(partial.text);
    }
    const text = joinTexts(texts);
    const startMs = this.tokens[0]?.startMs ?? partial?.startMs ?? null;
    if (text === this.live.text && startMs === this.live.startMs) return;
    this.live = { text, startMs };
    this.out.push({ type: 'live', text, startMs });
  }
}
