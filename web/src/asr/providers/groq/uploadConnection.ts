import { createListeners } from '../../../bridge/listeners';
import type { AsrConnection } from '../../adapter';
import { networkError, protocolError, type AsrError } from '../../asrError';
import type { AsrEnvironment, TimerHandle } from '../../environment';
import type { RecognitionEvent, RecognitionListener } from '../../events';
import { requestJson } from '../../http';
import { SegmentQueue, type QueuedSegment } from '../../segmentQueue';
import { concat, SpeechSegmenter, type SegmenterEvent } from '../../segmenter';
import { encodeWav } from '../../wav';

// One upload per spoken segment. Uploads run side by side, their answers are
// released in the order the segments were spoken, and one network hiccup per
// segment is forgiven; anything else ends the connection.

const REQUEST_TIMEOUT_MS = 20_000;
const RETRY_AFTER_MS = 800;
const CLOSE_WAIT_MS = 10_000;
/** What a session should still allow for while uploads or unsent speech remain. */
const DRAIN_MS = 10_000;

export interface UploadSetup {
  readonly env: AsrEnvironment;
  readonly url: string;
  readonly key: string;
  readonly fields: Readonly<Record<string, string>>;
  readonly sampleRate: number;
}

type Answer = { readonly ok: true; readonly text: string } | { readonly ok: false; readonly error: AsrError };

export class UploadConnection implements AsrConnection {
  private readonly listeners = createListeners<[RecognitionEvent]>();
  private readonly segmenter: SpeechSegmenter;
  private readonly queue = new SegmentQueue();
  private readonly inFlight = new Set<AbortController>();
  private openSegment: { readonly startMs: number; readonly parts: Int16Array[] } | null = null;
  private answers = 0;
  private finalizeWanted = false;
  /** No more audio is taken: closing or failed. */
  private ending = false;
  /** Nothing more is reported: closed or failed. */
  private stopped = false;
  private wakeClose: (() => void) | null = null;
  private closed: Promise<void> | null = null;

  constructor(private readonly setup: UploadSetup) {
    this.segmenter = new SpeechSegmenter(setup.sampleRate);
  }

  readonly received = (): number => this.answers;
  readonly committedMs = (): number => Math.min(this.queue.oldestStartMs ?? Infinity, this.segmenter.settledMs);
  readonly drainMs = (): number => (this.queue.pending > 0 || this.openSegment !== null ? DRAIN_MS : 0);

  on(listener: RecognitionListener): () => void {
    return this.listeners.add(listener);
  }

  send(samples: Int16Array): void {
    if (this.ending) return;
    for (const event of this.segmenter.push(samples)) this.onSegment(event);
  }

  finalize(): void {
    if (this.ending) return;
    this.flushSegment();
    if (this.queue.pending === 0) this.emit({ type: 'finalized' });
    else this.finalizeWanted = true;
  }

  close(): Promise<void> {
    this.closed ??= this.closeOnce();
    return this.closed;
  }

  private async closeOnce(): Promise<void> {
    if (!this.ending) this.flushSegment();
    this.ending = true;
    if (!this.stopped && this.queue.pending > 0) await this.untilSettled();
    this.stop();
  }

  private untilSettled(): Promise<void> {
    return new Promise((resolve) => {
      const { clock } = this.setup.env;
      const timer = clock.setTimeout(() => this.wakeClose?.(), CLOSE_WAIT_MS);
      this.wakeClose = () => {
        this.wakeClose = null;
        clock.clearTimeout(timer);
        resolve();
      };
    });
  }

  private onSegment(event: SegmenterEvent): void {
    switch (event.kind) {
      case 'start':
        this.openSegment = { startMs: event.startMs, parts: [event.samples] };
        break;
      case 'audio':
        this.openSegment?.parts.push(event.samples);
        break;
      case 'end': {
        const open = this.openSegment;
        this.openSegment = null;
        if (open !== null) void this.upload(this.queue.add(open.startMs, event.endMs), concat(open.parts));
        break;
      }
    }
  }

  private flushSegment(): void {
    for (const event of this.segmenter.flush()) this.onSegment(event);
  }

  private async upload(segment: QueuedSegment, samples: Int16Array): Promise<void> {
    const wav = encodeWav(samples, this.setup.sampleRate);
    let answer = await this.request(wav);
    if (!answer.ok && answer.error.code === 'network' && !this.stopped) {
      await this.delay(RETRY_AFTER_MS);
      if (this.stopped) return;
      answer = await this.request(wav);
    }
    if (this.stopped) return;
    if (!answer.ok) {
      this.fail(answer.error);
      return;
    }
    this.answers += 1;
    this.queue.settle(segment.id, answer.text);
    this.queue.release((event) => this.emit(event));
    if (this.queue.pending > 0) return;
    if (this.finalizeWanted) {
      this.finalizeWanted = false;
      this.emit({ type: 'finalized' });
    }
    this.wakeClose?.();
  }

  private async request(wav: Uint8Array<ArrayBuffer>): Promise<Answer> {
    const { env, url, key, fields } = this.setup;
    const controller = new AbortController();
    let timedOut = false;
    const timer: TimerHandle = env.clock.setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, REQUEST_TIMEOUT_MS);
    this.inFlight.add(controller);
    const form = new FormData();
    form.append('file', new Blob([wav], { type: 'audio/wav' }), 'speech.wav');
    for (const [name, value] of Object.entries(fields)) form.append(name, value);
    const answer = await requestJson(env.fetch, { url, headers: { Authorization: `Bearer ${key}` }, body: form, signal: controller.signal });
    env.clock.clearTimeout(timer);
    this.inFlight.delete(controller);
    if (!answer.ok) return { ok: false, error: timedOut ? networkError('timeout') : answer.error };
    const text = typeof answer.value === 'object' && answer.value !== null ? (answer.value as Record<string, unknown>)['text'] : undefined;
    return typeof text === 'string' ? { ok: true, text } : { ok: false, error: protocolError('upload text') };
  }

  private delay(ms: number): Promise<void> {
    return new Promise((resolve) => this.setup.env.clock.setTimeout(resolve, ms));
  }

  private fail(error: AsrError): void {
    this.emit({ type: 'error', code: error.code, retryable: error.retryable, message: error.message });
    this.ending = true;
    this.stop();
    this.wakeClose?.();
  }

  /** Drops whatever is still on its way; its answers would come too late. */
  private stop(): void {
    this.stopped = true;
    this.openSegment = null;
    for (const controller of this.inFlight) controller.abort();
    this.inFlight.clear();
  }

  private emit(event: RecognitionEvent): void {
    this.listeners.emit(event);
  }
}
