// Word classes and text tests the segmenter cuts by. Classes are compared in lower
// case after stripping leading and trailing non-letters.

const ABBREVIATIONS = new Set(['mr', 'mrs', 'ms', 'dr', 'prof', 'sr', 'jr', 'st', 'vs', 'etc', 'inc', 'ltd', 'fig', 'eq', 'no', 'approx', 'dept', 'est']);

const CONJUNCTIONS = new Set([
  'and', 'but', 'so', 'because', 'which', 'who', 'where', 'however', 'although', 'though', 'while', 'whereas', 'then', 'or', 'since', 'unless', 'until', 'if',
  'when', 'whether', 'instead',
]);

const PRONOUNS = new Set(['i', 'you', 'we', 'they', 'he', 'she', 'it', 'there', 'this', 'these']);

const FUNCTION_WORDS = new Set([
  'a', 'an', 'the', 'of', 'to', 'at', 'for', 'with', 'from', 'by', 'about', 'into', 'onto', 'than', 'as', 'like', 'and', 'but', 'or', 'nor', 'so', 'because',
  'that', 'which', 'who', 'whose', 'whom', 'where', 'when', 'while', 'if', 'whether', 'although', 'though', 'since', 'unless', 'until', 'then', 'is', 'are',
  'was', 'were', 'be', 'been', 'am', 'have', 'has', 'had', 'do', 'does', 'did', 'will', 'would', 'can', 'could', 'should', 'shall', 'may', 'might', 'must', 'i',
  'you', 'we', 'they', 'he', 'she', 'my', 'your', 'our', 'their', 'his', 'her', 'its', 'this', 'these', 'those', 'some', 'any', 'every', 'each', 'very', 'more',
  'most', 'such', 'not',
]);

const FILLERS = new Set(['um', 'uh', 'umm', 'uhm', 'erm', 'er', 'ah', 'hmm', 'mm']);

const BACK_CHANNEL = new Set([
  'yeah', 'yes', 'yep', 'yup', 'ya', 'mm', 'mmm', 'mhm', 'mm-hmm', 'mm-hm', 'uh-huh', 'hmm', 'hm', 'okay', 'ok', 'right', 'oh', 'ah', 'uh', 'um', 'sure', 'cool',
  'wow', 'nice', 'alright', 'gotcha', 'true', 'no', 'nope',
]);

const CLOSERS = `"'”’»)]}」』）》〉`;
const TRAILING_CLOSERS = new RegExp(`[${escapeClass(CLOSERS)}]+$`, 'u');
const CLAUSE_END = new RegExp(`[,;:，；：、][${escapeClass(CLOSERS)}]*$`, 'u');
const STRONG_CLAUSE_END = new RegExp(`[;:；：][${escapeClass(CLOSERS)}]*$`, 'u');
const CJK_PUNCTUATION = '，。？！、；：「」『』（）“”‘’';
const DASH_END = /[-—–]$/u;
const LETTER_OR_DIGIT = /[\p{L}\p{N}]/u;

function escapeClass(chars: string): string {
  return chars.replace(/[\]\\^-]/g, '\\$&');
}

export function normalizeWord(text: string): string {
  return text.toLowerCase().replace(/^[^\p{L}]+|[^\p{L}]+$/gu, '');
}

export function isCjkIdeograph(char: string): boolean {
  const code = char.codePointAt(0) ?? 0;
  return (code >= 0x3400 && code <= 0x9fff) || (code >= 0xf900 && code <= 0xfaff);
}

export function isCjkPunctuation(char: string): boolean {
  return CJK_PUNCTUATION.includes(char);
}

export function isCloser(char: string): boolean {
  return CLOSERS.includes(char);
}

export function hasLetterOrDigit(text: string): boolean {
  return LETTER_OR_DIGIT.test(text);
}

/** 0 for punctuation alone, 0.5 for a CJK character, 1 for a word. */
export function wordWeight(text: string): number {
  if (!hasLetterOrDigit(text)) return 0;
  return isCjkIdeograph(text[0] ?? '') ? 0.5 : 1;
}

export function endsSentence(text: string): boolean {
  const bare = text.replace(TRAILING_CLOSERS, '');
  if (/[?!。？！]$/u.test(bare)) return true;
  if (!bare.endsWith('.')) return false;
  const before = bare.slice(0, -1).replace(/^[^\p{L}\p{N}]+/u, '');
  if (ABBREVIATIONS.has(before.toLowerCase())) return false;
  // A single letter or an initialism ("e.g.", "U.S.") is not the end of a sentence.
  return !/^\p{L}$/u.test(before) && !/^(\p{L}\.)+\p{L}$/u.test(before);
}

export function endsCjkSentence(text: string): boolean {
  return /[。？！]$/u.test(text.replace(TRAILING_CLOSERS, ''));
}

export function endsClause(text: string): boolean {
  return CLAUSE_END.test(text);
}

export function endsStrongClause(text: string): boolean {
  return STRONG_CLAUSE_END.test(text);
}

export function endsInDash(text: string): boolean {
  return DASH_END.test(text);
}

export const isConjunction = (text: string): boolean => CONJUNCTIONS.has(normalizeWord(text));
export const isPronoun = (text: string): boolean => PRONOUNS.has(normalizeWord(text));
export const isFunctionWord = (text: string): boolean => FUNCTION_WORDS.has(normalizeWord(text));
export const isFiller = (text: string): boolean => FILLERS.has(normalizeWord(text));
export const isBackChannel = (text: string): boolean => BACK_CHANNEL.has(normalizeWord(text));

/** Whether `text` (after `previous`) is a filler where it stands: "like", "you know", "I mean", "kind of". */
export function inFillerPosition(text: string, previous: string | undefined): boolean {
  const word = normalizeWord(text);
  const before = previous === undefined ? '' : normalizeWord(previous);
  return FILLERS.has(word) || word === 'like' || (word === 'know' && before === 'you') || (word === 'mean' && before === 'i') || (word === 'of' && (before === 'kind' || before === 'sort'));
}

/** Concatenates with one blank, except next to CJK characters and punctuation. */
export function joinTexts(texts: readonly string[]): string {
  let joined = '';
  for (const text of texts) {
    if (text === '') continue;
    const left = joined[joined.length - 1];
    const right = text[0]!;
    const tight = left === undefined || isCjkIdeograph(left) || isCjkPunctuation(left) || isCjkIdeograph(right) || isCjkPunctuation(right);
    joined += tight ? text : ` ${text}`;
  }
  return joined;
}
