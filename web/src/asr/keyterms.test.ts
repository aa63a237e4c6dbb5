import { describe, expect, it } from 'vitest';
import { estimateTokens, selectKeyterms } from './keyterms';

describe('estimateTokens', () => {
  it.each([
    ['', 0],
    ['abc', 1],
    ['abcd', 2],
    ['内核', 2],
    ['内核 abc', 4],
    ['😀', 1],
  ])('%j costs %i', (text, tokens) => {
    expect(estimateTokens(text)).toBe(tokens);
  });
});

describe('selectKeyterms', () => {
  it.each([
    { name: 'collapses blanks and trims', offered: ['  page   table ', 'TLB'], limits: { maxTerms: 10 }, terms: ['page table', 'TLB'], skipped: 0 },
    { name: 'drops empty terms and case-insensitive duplicates without counting them', offered: ['TLB', ' ', 'tlb', 'Tlb '], limits: { maxTerms: 10 }, terms: ['TLB'], skipped: 0 },
    { name: 'stops at the term limit', offered: ['a1', 'b2', 'c3'], limits: { maxTerms: 2 }, terms: ['a1', 'b2'], skipped: 0 },
    { name: 'skips a term that is too long and goes on', offered: ['kernel', 'x'.repeat(51), 'mmu'], limits: { maxTerms: 10, maxChars: 50 }, terms: ['kernel', 'mmu'], skipped: 1 },
    { name: 'skips a term with too many words', offered: ['one two three four five six seven', 'page fault'], limits: { maxTerms: 10, maxWords: 6 }, terms: ['page fault'], skipped: 1 },
    { name: 'skips a term with a forbidden character', offered: ['a|b', 'c,d', 'e f'], limits: { maxTerms: 10, forbidden: '|, ' }, terms: [], skipped: 3 },
    { name: 'skips a term that would pass the token budget but keeps a later small one', offered: ['abcdef', 'abcdefghijkl', 'ab'], limits: { maxTerms: 10, maxTokens: 3 }, terms: ['abcdef', 'ab'], skipped: 1 },
    { name: 'counts characters, not UTF-16 units', offered: ['😀😀'], limits: { maxTerms: 10, maxChars: 2 }, terms: ['😀😀'], skipped: 0 },
  ])('$name', ({ offered, limits, terms, skipped }) => {
    expect(selectKeyterms(offered, limits)).toEqual({ terms, skipped });
  });
});
