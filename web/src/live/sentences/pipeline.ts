import type { SessionEvent } from '../session/events';
import { Segmenter, type SegmenterConfig, type Sentence } from './segmenter';

// Wraps one segmenter for a live start, a backfill or an imported file: stamps each
// sentence with an id and a wall time, and turns the machine's gaps, reconnects and
// pauses into flushes, paragraph starts and silence holds.

export type PipelineOutput =
  | { readonly type: 'live'; readonly text: string; readonly wallMs: number | null }
  | { readonly type: 'sentence'; readonly id: string; readonly wallMs: number; readonly sentence: Sentence }
  | { readonly type: 'gap'; readonly id: string; readonly wallMs: number; readonly fromMs: number; readonly toMs: number; readonly audio?: Int16Array };

export interface PipelineDeps {
  readonly newId: () => string;
  /** Wall clock in Unix milliseconds. */
  readonly wallNow: () => number;
  readonly config?: Partial<SegmenterConfig>;
}

export class SentencePipeline {
  private readonly segmenter: Segmenter;
  /** Wall time of session time 0; fixed by the first frame. */
  private originMs: number | null = null;
  private forceParagraph = true;

  constructor(private readonly deps: PipelineDeps) {
    this.segmenter = new Segmenter(deps.config);
  }

  begin(): void {
    this.segmenter.reset();
    this.originMs = null;
    this.forceParagraph = true;
  }

  setParagraphGap(ms: number): void {
    this.segmenter.setParagraphGap(ms);
  }

  onFrame(sessionMs: number): PipelineOutput[] {
    this.originMs ??= this.deps.wallNow() - sessionMs;
    return this.stamp(this.segmenter.advance(sessionMs));
  }

  onSessionEvent(event: SessionEvent): PipelineOutput[] {
    switch (event.type) {
      case 'asr':
        return this.stamp(this.segmenter.push(event.event));
      case 'gap': {
        const out = this.stamp(this.segmenter.flush());
        this.segmenter.reset();
        this.forceParagraph = true;
        const { fromMs, toMs, audio } = event;
        out.push({ type: 'gap', id: this.deps.newId(), wallMs: this.origin() + fromMs, fromMs, toMs, ...(audio === undefined ? {} : { audio }) });
        return out;
      }
      case 'state':
        if (event.state === 'reconnecting') this.segmenter.holdSilence();
        if (event.state === 'paused' || event.state === 'idle' || event.state === 'error') return this.stamp(this.segmenter.flush());
        return [];
      case 'error':
        return [];
    }
  }

  private origin(): number {
    this.originMs ??= this.deps.wallNow();
    return this.originMs;
  }

  private stamp(outputs: ReturnType<Segmenter['push']>): PipelineOutput[] {
    return outputs.map((output): PipelineOutput => {
      if (output.type === 'live') return { type: 'live', text: output.text, wallMs: output.startMs === null ? null : this.origin() + output.startMs };
      const sentence = this.forceParagraph ? { ...output.sentence, paragraphStart: true } : output.sentence;
      this.forceParagraph = false;
      return { type: 'sentence', id: this.deps.newId(), wallMs: this.origin() + sentence.startMs, sentence };
    });
  }
}
