import type { CaptionLine } from '../../state/stores/captions';
import type { TextKey } from '../../state/texts';

// What the context menu of a caption line offers, and what each entry copies. The
// listening entries belong to views that can play a lecture; the live view cannot.

export interface LineMenuEntry {
  readonly label: TextKey;
  readonly text: string;
}

export function lineMenuEntries(line: CaptionLine): LineMenuEntry[] {
  const translation = line.sourceLang === undefined ? line.translation : null;
  if (translation === null || translation === '') return [{ label: 'editMenu.copy', text: line.source }];
  return [
    { label: 'editMenu.copyLine', text: `${line.source}\n${translation}` },
    { label: 'editMenu.copyOriginal', text: line.source },
    { label: 'editMenu.copyTranslation', text: translation },
  ];
}
