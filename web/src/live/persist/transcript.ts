import type { CaptionLine } from '../captionLine';
import { displayOrder } from './displayOrder';
import type { KeyPoint } from './keyPoints';

// The readable transcript, `transcript.md`, rebuilt whole from the lecture's lines.

export const TRANSCRIPT_FILE = 'transcript.md';

export interface TranscriptTexts {
  /** The label of a speaker, e.g. "Speaker 2" for "2". */
  speakerLabel(speaker: string): string;
  /** The heading of the key-point section. */
  readonly keyPointsTitle: string;
}

export interface TranscriptInput {
  readonly title: string | null;
  readonly startedAt: number;
  readonly lines: readonly CaptionLine[];
  readonly keyPoints: readonly KeyPoint[];
}

const pad = (value: number) => String(value).padStart(2, '0');

/** Local date as YYYY-MM-DD. */
export function localDate(ms: number): string {
  const date = new Date(ms);
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** Local time of day as HH:MM:SS. */
export function localTime(ms: number): string {
  const date = new Date(ms);
  return `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}

export function buildTranscript(input: TranscriptInput, texts: TranscriptTexts): string {
  const date = localDate(input.startedAt);
  const parts = [`# ${input.title ?? date}`, '', date, ''];
  let lastSpeaker: string | null = null;
  for (const line of displayOrder(input.lines)) {
    if (line.paragraphStart) parts.push('');
    if (line.gap !== undefined) {
      parts.push(`*${line.source}*`, '');
      continue;
    }
    const speaker = line.speaker ?? null;
    const label = speaker !== null && speaker !== lastSpeaker ? `${texts.speakerLabel(speaker)}：` : '';
    if (speaker !== null) lastSpeaker = speaker;
    parts.push(`**${localTime(line.wallMs)}** ${label}${line.source}`);
    if (line.translation !== null && line.translation !== '' && line.sourceLang === undefined) parts.push(line.translation);
    parts.push('');
  }
  const body = `${parts.join('\n').replace(/\n{3,}/g, '\n\n').trimEnd()}\n`;
  if (input.keyPoints.length === 0) return body;
  const points = input.keyPoints.map((point) => `### ${point.title}\n\n${point.body}\n\n${localTime(point.wallMs)}\n`);
  return `${body}\n## ${texts.keyPointsTitle}\n\n${points.join('\n')}`;
}
