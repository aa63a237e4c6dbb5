// Text rules shared by the token readers: where words begin and sentences end,
// in Latin scripts and in Chinese, Japanese and Korean.

// Ideographs, kana and hangul; CJK punctuation attaches to the word before it like Latin punctuation.
const CJK = /[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uac00-\ud7af]/;
const CJK_GLOBAL = new RegExp(CJK.source, 'g');

export function isCjk(char: string): boolean {
  return CJK.test(char);
}

/** A token begins a word when it starts with a blank or with a CJK character. */
export function beginsWord(text: string): boolean {
  const first = text.charAt(0);
  return first === ' ' || first === '\t' || first === '\n' || isCjk(first);
}

export function cjkCount(text: string): number {
  return text.match(CJK_GLOBAL)?.length ?? 0;
}

/** The value seen most often; on a tie the one seen first. */
export function mostFrequent(values: ReadonlyArray<string | undefined>): string | undefined {
  const counts = new Map<string, number>();
  let best: string | undefined;
  let bestCount = 0;
  for (const value of values) {
    if (value === undefined) continue;
    const count = (counts.get(value) ?? 0) + 1;
    counts.set(value, count);
    if (count > bestCount) {
      best = value;
      bestCount = count;
    }
  }
  return best;
}
