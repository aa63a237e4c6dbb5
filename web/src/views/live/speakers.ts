import type { CaptionLine } from '../../state/stores/captions';

// A speaker tag appears only where the speaker changes; gap lines carry no speaker
// and do not count as a change.

export const SPEAKER_SLOTS = 6;

export interface SpeakerTag {
  /** The provider's label: a number ("1") or a name. */
  readonly label: string;
  /** Colour slot 1 to 6. */
  readonly slot: number;
}

export function speakerSlot(label: string): number {
  const numeric = /^\d+$/.test(label) ? Number(label) : [...label].reduce((sum, char) => sum + (char.codePointAt(0) ?? 0), 0);
  return (Math.max(0, numeric - 1) % SPEAKER_SLOTS) + 1;
}

export function isNumericSpeaker(label: string): boolean {
  return /^\d+$/.test(label);
}

/** The tag of each line that starts a new speaker, by line id. */
export function speakerTags(lines: readonly CaptionLine[]): ReadonlyMap<string, SpeakerTag> {
  const tags = new Map<string, SpeakerTag>();
  let previous: string | undefined;
  for (const line of lines) {
    if (line.gap !== undefined || line.speaker === undefined || line.speaker === '') continue;
    if (line.speaker !== previous) tags.set(line.id, { label: line.speaker, slot: speakerSlot(line.speaker) });
    previous = line.speaker;
  }
  return tags;
}
