// ElevenLabs sometimes closes English text with Chinese full-width punctuation.
// After Latin text it becomes the ASCII mark, followed by a blank when more text
// follows; after Chinese text it is right and stays.

const ASCII: Readonly<Record<string, string>> = { '，': ',', '。': '.', '？': '?', '！': '!', '：': ':', '；': ';' };
const AFTER_LATIN = /(?<=[\p{Script=Latin}0-9'%)])[，。？！：；]/gu;

export function asciiPunctuationAfterLatin(text: string): string {
  return text.replace(AFTER_LATIN, (mark: string, offset: number) => {
    const next = text.charAt(offset + mark.length);
    return `${ASCII[mark]}${next === '' || /\s/.test(next) ? '' : ' '}`;
  });
}
