import type { CaptionLine } from '../../state/stores/captions';
import type { PipelineOutput } from './pipeline';

type SentenceOutput = Extract<PipelineOutput, { type: 'sentence' }>;

/** The caption line of a recognised sentence, before any translation. */
export function sentenceLine(output: SentenceOutput, expectTranslation: boolean): CaptionLine {
  const { sentence } = output;
  return {
    id: output.id,
    startMs: sentence.startMs,
    wallMs: output.wallMs,
    source: sentence.source,
    translation: null,
    expectTranslation,
    paragraphStart: sentence.paragraphStart,
    ...(sentence.speaker === undefined ? {} : { speaker: sentence.speaker }),
  };
}
