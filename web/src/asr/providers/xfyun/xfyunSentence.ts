import type { RecognizedWord } from '../../events';
import type { XfyunPiece } from './xfyunMessage';

// A sentence's pieces as text and words: a blank goes between two Latin words
// and after Latin punctuation before a Latin word ("Hello, world"), never inside
// Chinese; punctuation joins the word before it, and punctuation before the first
// word is dropped.

const LATIN_WORD_END = /[\p{Script=Latin}\p{Nd}',.;:!?)%]$/u;
const LATIN_WORD_START = /^[\p{Script=Latin}\p{Nd}']/u;

export interface SentenceText {
  readonly text: string;
  readonly words: readonly RecognizedWord[];
}

export function sentenceText(pieces: readonly XfyunPiece[]): SentenceText {
  let text = '';
  const words: Array<{ text: string; startMs: number; endMs: number }> = [];
  for (const piece of pieces) {
    if (piece.text === '') continue;
    if (piece.punctuation) {
      if (words.length === 0) continue;
      words[words.length - 1]!.text += piece.text;
      text += piece.text;
      continue;
    }
    const blank = LATIN_WORD_END.test(text) && LATIN_WORD_START.test(piece.text) ? ' ' : '';
    text += blank + piece.text;
    words.push({ text: piece.text, startMs: piece.startMs, endMs: piece.endMs });
  }
  return { text, words };
}
