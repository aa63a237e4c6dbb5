import type { FinalEvent, RecognitionEvent } from '../../events';
import type { DeepgramResults, DeepgramWord } from './deepgramMessage';

// Deepgram results as recognition events: interim results are partials, final
// results become finals (one per speaker run when speakers are wanted).

export class DeepgramReader {
  private utteranceOpen = false;
  private latestFinalEndMs = 0;

  constructor(private readonly speakers: boolean) {}

  get committedMs(): number {
    return this.latestFinalEndMs;
  }

  results(result: DeepgramResults, emit: (event: RecognitionEvent) => void): void {
    if (!result.isFinal) {
      const language = result.words[0]?.language;
      emit({ type: 'partial', text: result.transcript, startMs: result.startMs, endMs: result.endMs, ...(language === undefined ? {} : { language }) });
      if (result.transcript !== '') this.utteranceOpen = true;
    } else {
      this.finals(result, emit);
    }
    if (result.speechFinal) this.endpoint(result.words[result.words.length - 1]?.endMs ?? result.endMs, emit);
    if (result.fromFinalize) emit({ type: 'finalized' });
  }

  /** The service saw a gap after the last word; an open utterance ends there. */
  utteranceEnd(lastWordEndMs: number, emit: (event: RecognitionEvent) => void): void {
    if (this.utteranceOpen) this.endpoint(lastWordEndMs, emit);
  }

  private finals(result: DeepgramResults, emit: (event: RecognitionEvent) => void): void {
    if (result.words.length === 0) {
      if (result.transcript.trim() === '') {
        emit({ type: 'partial', text: '', startMs: result.endMs, endMs: result.endMs });
        return;
      }
      emit({ type: 'final', text: result.transcript.trim(), startMs: result.startMs, endMs: result.endMs });
    } else {
      for (const run of this.speakers ? speakerRuns(result.words) : [result.words]) emit(finalOf(run, this.speakers));
    }
    this.utteranceOpen = true;
    this.latestFinalEndMs = Math.max(this.latestFinalEndMs, result.endMs);
  }

  private endpoint(tMs: number, emit: (event: RecognitionEvent) => void): void {
    this.utteranceOpen = false;
    emit({ type: 'endpoint', tMs });
  }
}

function speakerRuns(words: readonly DeepgramWord[]): DeepgramWord[][] {
  const runs: DeepgramWord[][] = [];
  for (const word of words) {
    const run = runs[runs.length - 1];
    if (run !== undefined && run[0]!.speaker === word.speaker) run.push(word);
    else runs.push([word]);
  }
  return runs;
}

function finalOf(words: readonly DeepgramWord[], speakers: boolean): FinalEvent {
  const first = words[0]!;
  const texts = words.map((word) => word.punctuated ?? word.word);
  return {
    type: 'final',
    text: texts.join(' '),
    startMs: first.startMs,
    endMs: words[words.length - 1]!.endMs,
    words: words.map((word, index) => ({
      text: texts[index]!,
      startMs: word.startMs,
      endMs: word.endMs,
      ...(word.confidence === undefined ? {} : { confidence: word.confidence }),
    })),
    ...(first.language === undefined ? {} : { language: first.language }),
    ...(speakers && first.speaker !== undefined ? { speaker: String(first.speaker) } : {}),
  };
}
