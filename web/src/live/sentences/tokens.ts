import type { FinalEvent } from '../../asr/events';
import {
  endsClause,
  endsInDash,
  endsSentence,
  inFillerPosition,
  isCjkIdeograph,
  isCjkPunctuation,
  isCloser,
  isFunctionWord,
  wordWeight,
} from './words';

export interface Token {
  text: string;
  readonly startMs: number;
  endMs: number;
  readonly language?: string;
  readonly speaker?: string;
}

/** Splits a final into word tokens: each CJK character (with its punctuation) alone, other runs by blanks. */
export function splitFinal(final: FinalEvent): Token[] {
  const texts = splitText(final.text);
  const words = final.words;
  const span = final.endMs - final.startMs;
  return texts.map((text, i) => {
    const word = words !== undefined && words.length === texts.length ? words[i] : undefined;
    const startMs = word?.startMs ?? final.startMs + (span * i) / texts.length;
    const endMs = word?.endMs ?? final.startMs + (span * (i + 1)) / texts.length;
    return { text, startMs, endMs, ...(final.language === undefined ? {} : { language: final.language }), ...(final.speaker === undefined ? {} : { speaker: final.speaker }) };
  });
}

export function splitText(text: string): string[] {
  const tokens: string[] = [];
  const chars = [...text];
  let run = '';
  const endRun = () => {
    if (run !== '') tokens.push(run);
    run = '';
  };
  for (let i = 0; i < chars.length; i += 1) {
    const char = chars[i]!;
    if (isCjkIdeograph(char)) {
      endRun();
      let token = char;
      while (i + 1 < chars.length && (isCjkPunctuation(chars[i + 1]!) || isCloser(chars[i + 1]!))) token += chars[(i += 1)]!;
      tokens.push(token);
    } else if (/\s/u.test(char)) {
      endRun();
    } else {
      run += char;
    }
  }
  endRun();
  return tokens;
}

export function wordCount(tokens: readonly Token[], from = 0, to = tokens.length): number {
  let count = 0;
  for (let i = from; i < to; i += 1) count += wordWeight(tokens[i]!.text);
  return count;
}

/** The list would leave the thought unfinished: it ends in a comma, a dash, a function word or a filler. */
export function hasDanglingTail(tokens: readonly Token[]): boolean {
  const last = tokens[tokens.length - 1];
  if (last === undefined) return false;
  return endsClause(last.text) || endsInDash(last.text) || isFunctionWord(last.text) || inFillerPosition(last.text, tokens[tokens.length - 2]?.text);
}

export function lastEndsSentence(tokens: readonly Token[]): boolean {
  const last = tokens[tokens.length - 1];
  return last !== undefined && endsSentence(last.text);
}

/** The most frequent value among the tokens; ties go to the first seen. */
export function mostFrequent(tokens: readonly Token[], field: 'language' | 'speaker'): string | undefined {
  const counts = new Map<string, number>();
  let best: string | undefined;
  for (const token of tokens) {
    const value = token[field];
    if (value === undefined) continue;
    const count = (counts.get(value) ?? 0) + 1;
    counts.set(value, count);
    if (best === undefined || count > counts.get(best)!) best = value;
  }
  return best;
}
