import { beginsWord, cjkCount } from '../../text';

// Soniox streams the translation in chunks after the source. Each chunk must name
// the start of the source sentence it belongs to, so the sentence pipeline can
// put it beside the right caption. Anchors are the source sentences not yet
// fully translated, oldest first.

interface Anchor {
  readonly startMs: number;
  endMs: number;
  words: number;
  cjkChars: number;
  /** A translation chunk already referred to it. */
  touched: boolean;
}

export interface AnchorToken {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
}

const KEEP_MS = 8000;
const CJK_SENTENCE_END = /[。！？]$/;
const LATIN_SENTENCE_END = /[.?!]$/;
const SENTENCE_ENDS = /[。！？]|[.?!]+/g;

export class TranslationAnchors {
  private anchors: Anchor[] = [];
  /** The newest anchor still takes tokens. */
  private open = false;
  /** The last token ended in ".", "?" or "!": a sentence end if the next token begins a word. */
  private latinEnd = false;

  /** An original (translated) token of the source. */
  addOriginal(token: AnchorToken): void {
    const startsWord = beginsWord(token.text);
    if (!this.open || (this.latinEnd && startsWord)) {
      this.anchors.push({ startMs: token.startMs, endMs: token.endMs, words: 1, cjkChars: cjkCount(token.text), touched: false });
      this.open = true;
    } else {
      const anchor = this.anchors[this.anchors.length - 1]!;
      anchor.endMs = token.endMs;
      if (startsWord) anchor.words += 1;
      anchor.cjkChars += cjkCount(token.text);
    }
    const text = token.text.trimEnd();
    this.latinEnd = LATIN_SENTENCE_END.test(text);
    if (CJK_SENTENCE_END.test(text)) this.open = false;
  }

  /** The next original token starts a new anchor (an endpoint, untranslated text, a chunk). */
  breakAnchor(): void {
    this.open = false;
    this.latinEnd = false;
  }

  /** A final translation chunk: gives the start of its source sentence and retires finished sentences. */
  attachFinal(chunk: string, fallbackMs: number): number {
    if (this.anchors.length > 1 && this.anchors[1]!.touched) this.dropHead();
    const head = this.anchors[0];
    if (head === undefined) return fallbackMs;
    head.touched = true;
    const sentences = chunk.match(SENTENCE_ENDS)?.length ?? 0;
    for (let i = 0; i < sentences && this.anchors.length > 0; i += 1) this.dropHead();
    // Translators fold a very short sentence ("OK.") into the one before it; a
    // finished short sentence right behind a completed one has been translated.
    while (sentences > 0 && this.anchors.length > 0 && isShort(this.anchors[0]!) && this.headComplete()) this.dropHead();
    // The translation finished a sentence, so the source's next words begin another.
    if (sentences > 0) this.breakAnchor();
    return head.startMs;
  }

  /** The source start a tentative translation refers to. */
  tentativeRef(fallbackMs: number): number {
    const [head, next] = this.anchors;
    if (head === undefined) return fallbackMs;
    return head.touched && next !== undefined ? next.startMs : head.startMs;
  }

  /** Forgets anchors that ended long before `latestEndMs`, keeping at least one. */
  prune(latestEndMs: number): void {
    while (this.anchors.length > 1 && this.anchors[0]!.endMs < latestEndMs - KEEP_MS) this.anchors.shift();
  }

  /** The head anchor ended a sentence (it is not the one still being spoken). */
  private headComplete(): boolean {
    return this.anchors.length > 1 || !this.open || this.latinEnd;
  }

  private dropHead(): void {
    this.anchors.shift();
    if (this.anchors.length === 0) this.open = false;
  }
}

function isShort(anchor: Anchor): boolean {
  return anchor.cjkChars > 0 ? anchor.cjkChars <= 2 : anchor.words <= 2;
}
