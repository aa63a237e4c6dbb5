// Services that take whole utterances (realtime transcription with manual turns,
// per-sentence upload) need the feed cut into speech segments locally. Loudness
// is judged against a floor that follows the room's noise, so a fan or a hum
// does not count as speech while a quiet speaker in a quiet room does.

export type SegmenterEvent =
  /** A segment began at `startMs`; `samples` holds its audio so far (lead-in included). */
  | { readonly kind: 'start'; readonly startMs: number; readonly samples: Int16Array }
  /** More audio of the open segment. */
  | { readonly kind: 'audio'; readonly samples: Int16Array }
  /** The open segment ended at `endMs`; `forced` when it reached the length limit. */
  | { readonly kind: 'end'; readonly endMs: number; readonly forced: boolean };

export const SEGMENTER = Object.freeze({
  initialFloor: 0.01,
  minFloor: 0.0001,
  minLoudLevel: 0.006,
  loudFactor: 3,
  /** Growth of the floor per second of loud audio. */
  floorGrowthPerSecond: 1.02,
  /** Time constant of the floor following quiet audio. */
  floorFollowMs: 400,
  startAfterLoudMs: 120,
  leadInMs: 300,
  endAfterQuietMs: 700,
  maxSegmentMs: 15000,
});

export class SpeechSegmenter {
  private floor: number = SEGMENTER.initialFloor;
  private timeMs = 0;
  private inSpeech = false;
  private segmentStartMs = 0;
  /** Outside speech: recent audio (quiet lead-in, then the current loud run), oldest first. */
  private pending: Array<{ readonly samples: Int16Array; readonly startMs: number }> = [];
  private loudRunMs = 0;
  private quietRunMs = 0;

  constructor(private readonly sampleRate = 16000) {}

  /** Judges one frame; gives what happened to segments because of it. */
  push(samples: Int16Array): SegmenterEvent[] {
    const durationMs = (samples.length * 1000) / this.sampleRate;
    const startMs = this.timeMs;
    this.timeMs += durationMs;
    const loud = this.judge(samples, durationMs);
    return this.inSpeech ? this.insideSpeech(samples, startMs, durationMs, loud) : this.outsideSpeech(samples, startMs, durationMs, loud);
  }

  /** Ends an open segment now. */
  flush(): SegmenterEvent[] {
    if (!this.inSpeech) return [];
    return [this.end(this.timeMs, false)];
  }

  private judge(samples: Int16Array, durationMs: number): boolean {
    const level = rms(samples);
    const loud = level >= Math.max(SEGMENTER.loudFactor * this.floor, SEGMENTER.minLoudLevel);
    if (loud) this.floor *= SEGMENTER.floorGrowthPerSecond ** (durationMs / 1000);
    else this.floor += (level - this.floor) * (1 - Math.exp(-durationMs / SEGMENTER.floorFollowMs));
    this.floor = Math.max(this.floor, SEGMENTER.minFloor);
    return loud;
  }

  private outsideSpeech(samples: Int16Array, startMs: number, durationMs: number, loud: boolean): SegmenterEvent[] {
    this.pending.push({ samples: samples.slice(), startMs });
    this.loudRunMs = loud ? this.loudRunMs + durationMs : 0;
    const runStartMs = this.timeMs - this.loudRunMs;
    // Keep the loud run and at most the lead-in before it.
    while (this.pending.length > 0 && this.pending[0]!.startMs < runStartMs - SEGMENTER.leadInMs) this.pending.shift();
    if (this.loudRunMs < SEGMENTER.startAfterLoudMs) return [];
    const audio = concat(this.pending.map((entry) => entry.samples));
    this.segmentStartMs = this.pending[0]!.startMs;
    this.pending = [];
    this.loudRunMs = 0;
    this.quietRunMs = 0;
    this.inSpeech = true;
    return [{ kind: 'start', startMs: this.segmentStartMs, samples: audio }];
  }

  private insideSpeech(samples: Int16Array, startMs: number, durationMs: number, loud: boolean): SegmenterEvent[] {
    const events: SegmenterEvent[] = [{ kind: 'audio', samples: samples.slice() }];
    this.quietRunMs = loud ? 0 : this.quietRunMs + durationMs;
    if (this.quietRunMs >= SEGMENTER.endAfterQuietMs) {
      events.push(this.end(startMs + durationMs - this.quietRunMs, false));
    } else if (this.timeMs - this.segmentStartMs >= SEGMENTER.maxSegmentMs) {
      events.push(this.end(this.timeMs, true));
    }
    return events;
  }

  private end(endMs: number, forced: boolean): SegmenterEvent {
    this.inSpeech = false;
    this.quietRunMs = 0;
    this.loudRunMs = 0;
    this.pending = [];
    return { kind: 'end', endMs, forced };
  }
}

/** Root-mean-square level of a frame, full scale = 1. */
export function rms(samples: Int16Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  // An indexed loop: iterating a typed array costs several times more, on every frame.
  for (let i = 0; i < samples.length; i += 1) sum += samples[i]! * samples[i]!;
  return Math.sqrt(sum / samples.length) / 32768;
}

function concat(parts: readonly Int16Array[]): Int16Array {
  const total = parts.reduce((sum, part) => sum + part.length, 0);
  const out = new Int16Array(total);
  let offset = 0;
  for (const part of parts) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}
