import type { AsrClock } from '../../asr/environment';
import type { RecognitionEvent } from '../../asr/events';
import type { Log } from '../../bridge/events';

// A line in the log every 10 s while a run lasts: is audio arriving, how loud, and
// is the provider answering. Enough to tell a dead microphone from a dead service.

const EVERY_MS = 10_000;

export class LiveStats {
  private frames = 0;
  private maxLevel = 0;
  private partials = 0;
  private finals = 0;
  private lastAsrAt: number;
  private timer: ReturnType<AsrClock['setTimeout']> | null = null;

  constructor(
    private readonly clock: AsrClock,
    private readonly log: Log,
    private readonly state: () => string,
  ) {
    this.lastAsrAt = clock.now();
  }

  start(): void {
    this.timer = this.clock.setTimeout(() => {
      this.write();
      this.start();
    }, EVERY_MS);
  }

  stop(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  frame(): void {
    this.frames += 1;
  }

  level(level: number): void {
    this.maxLevel = Math.max(this.maxLevel, level);
  }

  recognition(event: RecognitionEvent): void {
    this.lastAsrAt = this.clock.now();
    if (event.type === 'partial') this.partials += 1;
    else if (event.type === 'final') this.finals += 1;
  }

  private write(): void {
    const sinceAsrMs = Math.round(this.clock.now() - this.lastAsrAt);
    this.log(
      'info',
      `live.stats state=${this.state()} frames=${this.frames} maxLevel=${this.maxLevel.toFixed(3)} partials=${this.partials} finals=${this.finals} sinceAsrMs=${sinceAsrMs}`,
    );
    this.frames = 0;
    this.maxLevel = 0;
    this.partials = 0;
    this.finals = 0;
  }
}
