// Whether a text reads as Chinese by its script alone (no language reported by the
// recogniser): Han characters against Latin words, with any kana or hangul ruling
// Chinese out. CJK punctuation lowers the share needed, since it marks Chinese
// writing even around embedded English terms.

const HAN = /[\u3400-\u9fff\uf900-\ufaff]/gu;
const KANA_OR_HANGUL = /[\u3040-\u30ff\u1100-\u11ff\u3130-\u318f\uac00-\ud7af]/u;
const LATIN_WORD = /[A-Za-z]+/g;
const CJK_PUNCTUATION = /[，。？！、；：「」『』（）“”‘’]/u;

export function isChineseScript(text: string): boolean {
  if (KANA_OR_HANGUL.test(text)) return false;
  const han = text.match(HAN)?.length ?? 0;
  if (han === 0) return false;
  const latinWords = text.match(LATIN_WORD)?.length ?? 0;
  const needed = CJK_PUNCTUATION.test(text) ? 0.4 : 0.6;
  return han / (han + latinWords) >= needed;
}
