import type { FinalEvent, RecognitionEvent, RecognizedWord } from '../../events';
import { beginsWord, mostFrequent } from '../../text';
import type { SonioxMessage, SonioxToken } from './sonioxMessage';
import { TranslationAnchors } from './translationAnchors';

// Soniox sends tokens (word pieces) that are final or tentative. Finals are held
// until the word they belong to is complete, so a final never ends mid-word;
// consecutive tokens of one speaker and language make one final.

interface HeldToken {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly confidence: number | undefined;
  readonly language: string | undefined;
  readonly speaker: string | undefined;
}

const END = '<end>';
const FIN = '<fin>';
const COMMIT_MARGIN_MS = 100;

export class TokenAssembler {
  private held: HeldToken[] = [];
  private lastPartial = '';
  private lastTentativeTranslation = '';
  private pendingTranslation = '';
  private latestEndMs = 0;
  private finalAudioMs: number | null = null;
  private lastFinalEndMs = 0;
  private committed = 0;
  private afterForcedFlush = false;
  private joinPrevious = false;
  private readonly anchors = new TranslationAnchors();

  /** Audio before this time will not change any more. */
  get committedMs(): number {
    return this.committed;
  }

  /** Turns one message into events, in the order they must be told. */
  accept(message: SonioxMessage, emit: (event: RecognitionEvent) => void): void {
    let endpoint = false;
    let finalized = false;
    let tentativeTranslation = '';
    const tentative: HeldToken[] = [];
    if (message.finalAudioProcMs !== undefined) this.finalAudioMs = message.finalAudioProcMs;
    for (const token of message.tokens) {
      if (token.translationStatus !== 'translation') this.emitTranslation(emit);
      if (token.text === END) {
        endpoint = true;
        this.anchors.breakAnchor();
      } else if (token.text === FIN) {
        finalized = true;
      } else if (token.translationStatus === 'translation') {
        if (token.isFinal) this.pendingTranslation += token.text;
        else tentativeTranslation += token.text;
      } else {
        this.take(token, tentative);
      }
    }
    this.emitTranslation(emit);
    this.emitFinals(endpoint || finalized, emit);
    this.emitPartial(tentative, emit);
    if (endpoint) emit({ type: 'endpoint', tMs: this.latestEndMs });
    if (tentativeTranslation !== this.lastTentativeTranslation) {
      this.lastTentativeTranslation = tentativeTranslation;
      emit({ type: 'translation', text: tentativeTranslation, refStartMs: this.anchors.tentativeRef(this.latestEndMs), final: false });
    }
    if (finalized) emit({ type: 'finalized' });
    this.updateCommitted(tentative);
  }

  /** The stream ended: everything held becomes final. */
  flush(emit: (event: RecognitionEvent) => void): void {
    this.emitTranslation(emit);
    this.emitFinals(true, emit);
    this.emitPartial([], emit);
  }

  private take(token: SonioxToken, tentative: HeldToken[]): void {
    const startMs = token.startMs ?? this.latestEndMs;
    const held: HeldToken = {
      text: token.text,
      startMs,
      endMs: token.endMs ?? startMs,
      confidence: token.confidence,
      language: token.language,
      speaker: token.speaker,
    };
    this.latestEndMs = Math.max(this.latestEndMs, held.endMs);
    if (this.afterForcedFlush) {
      this.afterForcedFlush = false;
      if (!beginsWord(token.text)) this.joinPrevious = true;
    }
    if (!token.isFinal) {
      tentative.push(held);
      return;
    }
    this.held.push(held);
    if (token.translationStatus === 'original') this.anchors.addOriginal(held);
    else this.anchors.breakAnchor();
    this.anchors.prune(this.latestEndMs);
  }

  private emitTranslation(emit: (event: RecognitionEvent) => void): void {
    if (this.pendingTranslation === '') return;
    const text = this.pendingTranslation;
    this.pendingTranslation = '';
    emit({ type: 'translation', text, refStartMs: this.anchors.attachFinal(text, this.latestEndMs), final: true });
  }

  private emitFinals(forced: boolean, emit: (event: RecognitionEvent) => void): void {
    if (forced) this.afterForcedFlush = true;
    const count = forced ? this.held.length : lastWordStart(this.held);
    if (count <= 0) return;
    const ready = this.held.splice(0, count);
    let first = 0;
    for (let i = 1; i <= ready.length; i += 1) {
      const current = ready[i];
      const previous = ready[i - 1]!;
      if (current !== undefined && current.speaker === previous.speaker && current.language === previous.language) continue;
      this.emitFinal(ready.slice(first, i), emit);
      first = i;
    }
    this.lastFinalEndMs = ready[ready.length - 1]!.endMs;
  }

  private emitFinal(tokens: readonly HeldToken[], emit: (event: RecognitionEvent) => void): void {
    const text = joined(tokens);
    if (text === '') return;
    const head = tokens[0]!;
    const event: FinalEvent = {
      type: 'final',
      text,
      startMs: head.startMs,
      endMs: tokens[tokens.length - 1]!.endMs,
      words: mergeWords(tokens),
      ...optionalLanguage(tokens),
      ...(head.speaker === undefined ? {} : { speaker: head.speaker }),
      ...(this.joinPrevious ? { joinPrevious: true } : {}),
    };
    this.joinPrevious = false;
    emit(event);
  }

  private emitPartial(tentative: readonly HeldToken[], emit: (event: RecognitionEvent) => void): void {
    const tokens = this.held.length === 0 ? tentative : [...this.held, ...tentative];
    const text = joined(tokens);
    if (text === this.lastPartial) return;
    this.lastPartial = text;
    const first = tokens[0];
    const last = tokens[tokens.length - 1];
    emit({
      type: 'partial',
      text,
      startMs: first?.startMs ?? this.latestEndMs,
      endMs: last?.endMs ?? this.latestEndMs,
      ...optionalLanguage(tokens),
      ...(this.joinPrevious && text !== '' ? { joinPrevious: true } : {}),
    });
  }

  private updateCommitted(tentative: readonly HeldToken[]): void {
    const open = Math.min(this.held[0]?.startMs ?? Infinity, tentative[0]?.startMs ?? Infinity, this.finalAudioMs ?? Infinity);
    const settled = open === Infinity ? this.lastFinalEndMs : open - COMMIT_MARGIN_MS;
    this.committed = Math.max(this.committed, this.lastFinalEndMs, settled);
  }
}

/** How many held tokens come before the last one that begins a word (that word may still grow). */
function lastWordStart(tokens: readonly HeldToken[]): number {
  for (let i = tokens.length - 1; i > 0; i -= 1) {
    if (beginsWord(tokens[i]!.text)) return i;
  }
  return 0;
}

function joined(tokens: readonly HeldToken[]): string {
  let text = '';
  for (const token of tokens) text += token.text;
  return text.trim();
}

function optionalLanguage(tokens: readonly HeldToken[]): { language?: string } {
  const first = tokens[0]?.language;
  // One language throughout is the common case and needs no count.
  const language = tokens.every((token) => token.language === first) ? first : mostFrequent(tokens.map((token) => token.language));
  return language === undefined ? {} : { language };
}

/** Tokens as words: a token that does not begin a word continues the one before (its least confidence wins). */
function mergeWords(tokens: readonly HeldToken[]): RecognizedWord[] {
  const words: Array<{ text: string; startMs: number; endMs: number; confidence: number | undefined }> = [];
  for (const token of tokens) {
    const last = words[words.length - 1];
    if (last === undefined || beginsWord(token.text)) {
      words.push({ text: token.text.trim(), startMs: token.startMs, endMs: token.endMs, confidence: token.confidence });
      continue;
    }
    last.text += token.text;
    last.endMs = token.endMs;
    if (token.confidence !== undefined) last.confidence = Math.min(last.confidence ?? token.confidence, token.confidence);
  }
  const kept: RecognizedWord[] = [];
  for (const { text, startMs, endMs, confidence } of words) {
    if (text === '') continue;
    kept.push(confidence === undefined ? { text, startMs, endMs } : { text, startMs, endMs, confidence });
  }
  return kept;
}
