import type { RecognitionEvent } from '../../events';
import type { AssemblyaiTurn } from './assemblyaiMessage';

// Turns as recognition events: an unfinished turn is the partial; a finished one
// (formatted, when formatting was asked for) becomes a final and an endpoint.
// The service repeats a turn's order while it grows, and sends the formatted
// copy after the unformatted end, so a turn already finalised is never read again.

/** The label a turn carries before the service has placed its speaker. */
const PENDING_SPEAKER = 'PENDING';

export class AssemblyaiTurnReader {
  private lastFinalOrder = -1;
  private latestEndMs = 0;

  constructor(private readonly formatTurns: boolean) {}

  read(turn: AssemblyaiTurn, emit: (event: RecognitionEvent) => void): void {
    if (turn.order <= this.lastFinalOrder) return;
    const first = turn.words[0];
    const last = turn.words[turn.words.length - 1];
    const startMs = first?.startMs ?? this.latestEndMs;
    const endMs = Math.max(startMs, last?.endMs ?? this.latestEndMs);
    this.latestEndMs = Math.max(this.latestEndMs, endMs);
    const language = turn.languageCode === undefined ? {} : { language: turn.languageCode };
    if (!turn.endOfTurn || (this.formatTurns && !turn.formatted)) {
      emit({ type: 'partial', text: turn.transcript, startMs, endMs, ...language });
      return;
    }
    this.lastFinalOrder = turn.order;
    const text = turn.transcript.trim();
    if (text === '') return;
    const speaker = turn.speakerLabel === undefined || turn.speakerLabel === PENDING_SPEAKER ? {} : { speaker: turn.speakerLabel };
    emit({ type: 'final', text, startMs, endMs, words: turn.words, ...language, ...speaker });
    emit({ type: 'endpoint', tMs: endMs });
  }
}
