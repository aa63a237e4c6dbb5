import type { FinalEvent, RecognitionEvent } from '../../events';
import { isCjk } from '../../text';
import type { SpeechmaticsResult, SpeechmaticsTranscript, TranslatedSentence } from './speechmaticsMessage';

// Speechmatics results as recognition events: partial transcripts are the
// partial; each final transcript becomes one final per run of one speaker, the
// punctuation staying with the run it follows.

/** The label of words whose speaker the service could not tell. */
const UNKNOWN_SPEAKER = 'UU';

export class SpeechmaticsReader {
  private finalEmitted = false;
  private lastWordEndMs: number | null = null;

  partial(transcript: SpeechmaticsTranscript, emit: (event: RecognitionEvent) => void): void {
    const language = transcript.results.find((result) => result.kind === 'word')?.language;
    emit({ type: 'partial', text: joinResults(transcript.results), startMs: transcript.startMs, endMs: transcript.endMs, ...(language === undefined ? {} : { language }) });
  }

  finals(transcript: SpeechmaticsTranscript, emit: (event: RecognitionEvent) => void): void {
    for (const [index, run] of speakerRuns(transcript.results).entries()) {
      const final = finalOf(run, index === 0 && this.finalEmitted && attachesBack(run[0]!));
      if (final.text === '') continue;
      emit(final);
      this.finalEmitted = true;
      const lastWord = run.findLast((result) => result.kind === 'word');
      if (lastWord !== undefined) this.lastWordEndMs = Math.max(this.lastWordEndMs ?? 0, lastWord.endMs);
    }
  }

  /** The speaker finished: the utterance ends at the last word heard. */
  endOfUtterance(emit: (event: RecognitionEvent) => void): void {
    if (this.lastWordEndMs !== null) emit({ type: 'endpoint', tMs: this.lastWordEndMs });
  }
}

/** One translation event for a translation message; null when it holds nothing. */
export function translationOf(results: readonly TranslatedSentence[], final: boolean): RecognitionEvent | null {
  const first = results[0];
  if (first === undefined) return null;
  const text = results.reduce((joined, sentence) => joinTexts(joined, sentence.content), '');
  return { type: 'translation', text, refStartMs: first.startMs, final };
}

function speakerRuns(results: readonly SpeechmaticsResult[]): SpeechmaticsResult[][] {
  const runs: SpeechmaticsResult[][] = [];
  let speaker: string | undefined;
  for (const result of results) {
    const run = runs[runs.length - 1];
    if (run !== undefined && (result.kind === 'punctuation' || result.speaker === speaker)) {
      run.push(result);
      continue;
    }
    runs.push([result]);
    speaker = result.speaker;
  }
  return runs;
}

function finalOf(run: readonly SpeechmaticsResult[], joinPrevious: boolean): FinalEvent {
  const words = run.filter((result) => result.kind === 'word');
  const speaker = words[0]?.speaker;
  const language = words[0]?.language;
  return {
    type: 'final',
    text: joinResults(run),
    startMs: run[0]!.startMs,
    endMs: run[run.length - 1]!.endMs,
    words: words.map((word) => ({ text: word.content, startMs: word.startMs, endMs: word.endMs, ...(word.confidence === undefined ? {} : { confidence: word.confidence }) })),
    ...(language === undefined ? {} : { language }),
    ...(speaker === undefined || speaker === UNKNOWN_SPEAKER ? {} : { speaker }),
    ...(joinPrevious ? { joinPrevious } : {}),
  };
}

function attachesBack(result: SpeechmaticsResult): boolean {
  return result.kind === 'punctuation' && (result.attachesTo === 'previous' || result.attachesTo === 'both');
}

/** Words with blanks between them, except where punctuation attaches to its neighbour. */
function joinResults(results: readonly SpeechmaticsResult[]): string {
  let text = '';
  let glueNext = true;
  for (const result of results) {
    const glued = glueNext || result.attachesTo === 'previous' || result.attachesTo === 'both';
    text += glued ? result.content : ` ${result.content}`;
    glueNext = result.attachesTo === 'next' || result.attachesTo === 'both';
  }
  return text.trim();
}

/** Sentences join with a blank, except between Chinese, Japanese or Korean characters. */
function joinTexts(left: string, right: string): string {
  if (left === '' || right === '') return left + right;
  return isCjk(left.slice(-1)) || isCjk(right.charAt(0)) || /[。！？，]$/.test(left) ? left + right : `${left} ${right}`;
}
