import type { AsrClock, TimerHandle } from '../../asr/environment';
import type { CaptionLine, CaptionsStore } from '../../state/stores/captions';

// Translations of committed lines that the provider owes: lines still without one
// 8 s after their commit are marked failed, so the view offers "Translate again";
// a retry goes to a language-model translator when one can be made.

export const SWEEP_INTERVAL_MS = 2000;
export const MISSING_AFTER_MS = 8000;

/** Translates one line with the sources of the lines before it as context. */
export type LineTranslator = (line: CaptionLine, previous: readonly string[]) => Promise<string>;

export interface TranslationDeps {
  readonly captions: CaptionsStore;
  readonly clock: AsrClock;
  /** Wall clock, the time base of `committedAtMs`. */
  readonly wallNow: () => number;
  /** A translator for retries; null when no translation model is set up. */
  readonly fallback: () => LineTranslator | null;
  /** Told when a retry cannot run for want of a translation model. */
  readonly onNoTranslator: () => void;
  readonly onError: (code: string) => void;
}

const PREVIOUS_LINES = 12;

export class LineTranslations {
  private sweepTimer: TimerHandle | null = null;
  private readonly retrying = new Map<string, Promise<void>>();

  constructor(private readonly deps: TranslationDeps) {}

  startSweep(): void {
    this.stopSweep();
    const tick = () => {
      this.sweep(MISSING_AFTER_MS);
      this.sweepTimer = this.deps.clock.setTimeout(tick, SWEEP_INTERVAL_MS);
    };
    this.sweepTimer = this.deps.clock.setTimeout(tick, SWEEP_INTERVAL_MS);
  }

  /** Stops the timer and gives up on every owed translation. */
  finish(): void {
    this.stopSweep();
    this.sweep(0);
  }

  private stopSweep(): void {
    if (this.sweepTimer !== null) this.deps.clock.clearTimeout(this.sweepTimer);
    this.sweepTimer = null;
  }

  private sweep(minAgeMs: number): void {
    const { captions, wallNow } = this.deps;
    const now = wallNow();
    for (const line of captions.getState().lines) {
      if (!owed(line) || this.retrying.has(line.id)) continue;
      if (now - (line.committedAtMs ?? now) >= minAgeMs) captions.getState().setTranslationFailed(line.id, true);
    }
  }

  pending(): boolean {
    return this.retrying.size > 0;
  }

  async idle(): Promise<void> {
    while (this.retrying.size > 0) await Promise.allSettled([...this.retrying.values()]);
  }

  retry(lineId: string): void {
    if (this.retrying.has(lineId)) return;
    const { captions } = this.deps;
    const lines = captions.getState().lines;
    const index = lines.findIndex((line) => line.id === lineId);
    const line = lines[index];
    if (line === undefined || !line.expectTranslation || line.translation !== null || line.sourceLang !== undefined) return;
    const translator = this.deps.fallback();
    if (translator === null) {
      captions.getState().setTranslationFailed(lineId, true);
      this.deps.onNoTranslator();
      return;
    }
    const previous = lines
      .slice(0, index)
      .filter((earlier) => earlier.gap === undefined)
      .slice(-PREVIOUS_LINES)
      .map((earlier) => earlier.source);
    captions.getState().setTranslationFailed(lineId, false);
    const run = translator(line, previous).then(
      (text) => captions.getState().setTranslation(lineId, text),
      () => {
        captions.getState().setTranslationFailed(lineId, true);
        this.deps.onError('unknown');
      },
    );
    const tracked = run.finally(() => this.retrying.delete(lineId));
    this.retrying.set(lineId, tracked);
  }
}

function owed(line: CaptionLine): boolean {
  return line.expectTranslation && line.translation === null && line.translationFailed !== true && line.gap === undefined;
}
