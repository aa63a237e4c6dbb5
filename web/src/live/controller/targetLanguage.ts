// Whether a recognised sentence is already in the translation target, so that it is
// shown as it is and never sent to a translator.

const TARGET_CODES: Readonly<Record<string, readonly string[]>> = {
  zh: ['zh', 'cmn', 'yue', 'wuu'],
  en: ['en', 'eng'],
  ja: ['ja', 'jpn'],
  ko: ['ko', 'kor'],
};
const CJK_CODES = [...TARGET_CODES.zh!, ...TARGET_CODES.ja!, ...TARGET_CODES.ko!];

const HAN = /\p{Script=Han}/gu;
const KANA = /[\p{Script=Hiragana}\p{Script=Katakana}]/gu;
const HANGUL = /\p{Script=Hangul}/gu;
const LATIN_WORD = /\p{Script=Latin}+/gu;
const CJK_PUNCTUATION = /[\u3000-\u303f\uff01-\uff1f]/u;

const count = (text: string, pattern: RegExp) => text.match(pattern)?.length ?? 0;
const codeIs = (code: string, prefixes: readonly string[]) => prefixes.some((prefix) => new RegExp(`^${prefix}([-_]|$)`, 'i').test(code));

interface Counts {
  readonly han: number;
  readonly kana: number;
  readonly hangul: number;
  readonly latin: number;
}

function countScripts(text: string): Counts {
  return { han: count(text, HAN), kana: count(text, KANA), hangul: count(text, HANGUL), latin: count(text, LATIN_WORD) };
}

function byScript(text: string, counts: Counts, target: string): boolean {
  const { han, kana, hangul, latin } = counts;
  const all = han + kana + hangul + latin;
  if (all === 0) return false;
  switch (target) {
    case 'zh':
      return kana === 0 && hangul === 0 && han > 0 && han / (han + latin) >= (CJK_PUNCTUATION.test(text) ? 0.4 : 0.6);
    case 'en':
      return latin / all >= 0.6;
    case 'ja':
      return kana > 0 && (kana + han) / all >= 0.6;
    case 'ko':
      return hangul / all >= 0.6;
    default:
      return false;
  }
}

/** `reported` is the language the provider named for the text, when it did. */
export function inTargetLanguage(text: string, reported: string | null, target: string): boolean {
  const counts = countScripts(text);
  if (target === 'zh' && (counts.kana > 0 || counts.hangul > 0)) return false;
  if (reported !== null && reported !== '') {
    if (codeIs(reported, TARGET_CODES[target] ?? [target])) return true;
    if (target === 'zh') {
      if (codeIs(reported, CJK_CODES)) return false;
      const { han, latin } = counts;
      return han > 0 && han / (han + latin) >= 0.8;
    }
    if (target === 'ja' || target === 'ko') return byScript(text, counts, target);
    return false;
  }
  return byScript(text, counts, target);
}
