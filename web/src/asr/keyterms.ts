import type { KeytermLimits } from './adapter';

// Providers bound the terms they accept by count, length and tokens; terms are
// offered most important first, so selection keeps order and skips what does
// not fit rather than stopping at it.

/** Tokens a text costs by the common rule of thumb: ASCII characters a third, others one each. */
export function estimateTokens(text: string): number {
  let ascii = 0;
  let other = 0;
  for (const char of text) {
    if ((char.codePointAt(0) ?? 0) < 0x80) ascii += 1;
    else other += 1;
  }
  return Math.ceil(ascii / 3 + other);
}

export interface KeytermSelection {
  readonly terms: readonly string[];
  /** Terms left out because they broke a limit (not counting blanks and duplicates). */
  readonly skipped: number;
}

export function selectKeyterms(offered: readonly string[], limits: KeytermLimits): KeytermSelection {
  const terms: string[] = [];
  const seen = new Set<string>();
  let skipped = 0;
  let tokens = 0;
  for (const raw of offered) {
    const term = raw.replace(/\s+/g, ' ').trim();
    const folded = term.toLowerCase();
    if (term === '' || seen.has(folded)) continue;
    if (terms.length >= limits.maxTerms) break;
    seen.add(folded);
    const cost = estimateTokens(term);
    if (breaksLimit(term, limits) || (limits.maxTokens !== undefined && tokens + cost > limits.maxTokens)) {
      skipped += 1;
      continue;
    }
    terms.push(term);
    tokens += cost;
  }
  return { terms, skipped };
}

function breaksLimit(term: string, limits: KeytermLimits): boolean {
  if (limits.maxChars !== undefined && [...term].length > limits.maxChars) return true;
  if (limits.maxWords !== undefined && term.split(' ').length > limits.maxWords) return true;
  return limits.forbidden !== undefined && [...limits.forbidden].some((char) => term.includes(char));
}
