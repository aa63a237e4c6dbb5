import { type Token, wordCount } from './tokens';
import { endsClause, endsInDash, endsStrongClause, hasLetterOrDigit, inFillerPosition, isConjunction, isFiller, isFunctionWord, isPronoun, normalizeWord } from './words';

// Where to cut a sentence that grew too long: after a semicolon or a comma before
// "and", not after "the" or in the middle of "you know", and nearer the middle.

function startsFiller(tokens: readonly Token[], i: number): boolean {
  const next = tokens[i]!.text;
  const after = tokens[i + 1]?.text;
  const word = normalizeWord(next);
  if (isFiller(next)) return true;
  if (word === 'like' && endsClause(next)) return true;
  return (word === 'you' || word === 'i') && after !== undefined && normalizeWord(after) === (word === 'you' ? 'know' : 'mean') && endsClause(after);
}

/** Score of a cut between token i−1 and token i. */
export function boundaryScore(tokens: readonly Token[], i: number): number {
  const previous = tokens[i - 1]!.text;
  const next = tokens[i]!.text;
  if (!hasLetterOrDigit(next) || inFillerPosition(previous, tokens[i - 2]?.text) || isFunctionWord(previous) || endsInDash(previous)) return 0;
  let score: number;
  if (endsStrongClause(previous)) score = 3;
  else if (endsClause(previous)) score = isConjunction(next) ? 3 : isPronoun(next) ? 2 : 1.5;
  else score = isConjunction(next) ? 1 : 0.5;
  return startsFiller(tokens, i) ? score - 1 : score;
}

/** Index of the token the best cut goes before, or null when no boundary scores. */
export function bestBoundary(tokens: readonly Token[], minWordsBefore: number): number | null {
  const half = wordCount(tokens) / 2;
  let best: number | null = null;
  let bestScore = 0;
  let before = 0;
  for (let i = 1; i < tokens.length; i += 1) {
    before += wordCount(tokens, i - 1, i);
    if (before < minWordsBefore) continue;
    const score = boundaryScore(tokens, i);
    if (score <= 0) continue;
    const weighted = score * (0.5 + 0.5 * (1 - Math.abs(before - half) / half));
    if (weighted > bestScore) {
      best = i;
      bestScore = weighted;
    }
  }
  return best;
}
