import { toBase64 } from '../../../base/base64';
import { AsrError } from '../../asrError';
import type { AsrClock } from '../../environment';
import { LinearResampler } from '../../resampler';
import { SegmentQueue } from '../../segmentQueue';
import { SpeechSegmenter, type SegmenterEvent } from '../../segmenter';
import type { ProviderSocket } from '../../socket/providerSocket';
import { SocketConnection, type JsonObject } from '../../socket/socketConnection';
import { TranscriptItems } from './openaiItems';
import { readOpenAiMessage } from './openaiMessage';

// A realtime transcription session with turns cut here: only speech leaves the
// machine, resampled to the session's 24 kHz; each segment end commits a turn,
// whose transcript streams back as deltas and ends in one completed text.

export const SESSION_RATE = 24000;
const CLOSE_WAIT_MS = 5000;
const COMMIT = '{"type":"input_audio_buffer.commit"}';
const CLEAR = '{"type":"input_audio_buffer.clear"}';
const COMMIT_EMPTY = 'input_audio_buffer_commit_empty';

export class OpenAiConnection extends SocketConnection {
  private readonly segmenter: SpeechSegmenter;
  private readonly resampler: LinearResampler;
  private readonly queue = new SegmentQueue();
  private readonly items = new TranscriptItems(this.queue);
  private openSegmentStartMs: number | null = null;
  private audioMs = 0;
  private partial = '';
  private finalizeWanted = false;
  private ending = false;

  static open(socket: ProviderSocket, clock: AsrClock, sampleRate: number): OpenAiConnection {
    const connection = new OpenAiConnection(socket, clock, sampleRate);
    connection.start();
    return connection;
  }

  private constructor(
    socket: ProviderSocket,
    clock: AsrClock,
    private readonly sampleRate: number,
  ) {
    super(socket, clock, CLOSE_WAIT_MS);
    this.segmenter = new SpeechSegmenter(sampleRate);
    this.resampler = new LinearResampler(sampleRate, SESSION_RATE);
  }

  /** Audio before the oldest segment still waiting for its transcript will not change. */
  readonly committedMs = (): number => Math.min(this.queue.oldestStartMs ?? Infinity, this.segmenter.settledMs);

  override send(samples: Int16Array): void {
    if (!this.usable) return;
    this.audioMs += (samples.length * 1000) / this.sampleRate;
    for (const event of this.segmenter.push(samples)) this.onSegment(event);
  }

  finalize(): void {
    if (!this.usable) return;
    this.flushSegment();
    if (this.queue.pending === 0) this.emit({ type: 'finalized' });
    else this.finalizeWanted = true;
  }

  protected endMessage(): string | null {
    this.ending = true;
    const committed = this.flushSegment();
    if (this.queue.pending === 0) this.markDone();
    return committed ? null : CLEAR;
  }

  protected handleMessage(raw: JsonObject): void {
    const message = readOpenAiMessage(raw);
    switch (message.type) {
      case 'committed':
        this.items.committed(message.itemId);
        break;
      case 'delta':
        this.items.delta(message.itemId, message.delta);
        break;
      case 'completed':
        this.items.finish(message.itemId, message.transcript);
        break;
      case 'failed':
        this.items.finish(message.itemId, '');
        break;
      case 'error':
        if (message.code !== COMMIT_EMPTY) {
          this.fail(openAiError(message.code, message.errorType));
          return;
        }
        this.items.commitRefused();
        break;
      case 'other':
        return;
    }
    this.settle();
  }

  private onSegment(event: SegmenterEvent): void {
    switch (event.kind) {
      case 'start':
        this.openSegmentStartMs = event.startMs;
        this.resampler.reset();
        this.append(event.samples);
        break;
      case 'audio':
        this.append(event.samples);
        break;
      case 'end':
        this.items.cut(this.queue.add(this.openSegmentStartMs ?? event.endMs, event.endMs).id);
        this.openSegmentStartMs = null;
        this.sendRaw(COMMIT);
        break;
    }
  }

  /** Ends an open segment (committing it); tells whether there was one. */
  private flushSegment(): boolean {
    const events = this.segmenter.flush();
    for (const event of events) this.onSegment(event);
    return events.length > 0;
  }

  private append(samples: Int16Array): void {
    const converted = this.resampler.push(samples);
    if (converted.length > 0) this.sendRaw(JSON.stringify({ type: 'input_audio_buffer.append', audio: toBase64(converted) }));
  }

  /** Releases finished turns in order, updates the partial, and answers a waiting finalise or close. */
  private settle(): void {
    this.queue.release((event) => this.emit(event));
    const text = this.items.partialText();
    if (text !== this.partial) {
      this.partial = text;
      this.emit({ type: 'partial', text, startMs: this.queue.oldestStartMs ?? this.openSegmentStartMs ?? this.audioMs, endMs: this.audioMs });
    }
    if (this.queue.pending > 0) return;
    if (this.finalizeWanted) {
      this.finalizeWanted = false;
      this.emit({ type: 'finalized' });
    }
    if (this.ending) this.markDone();
  }
}

/** The error a session error stands for, by its code first and its type second. */
export function openAiError(code: string | undefined, type: string | undefined): AsrError {
  const detail = `openai ${nameOf(code) ?? nameOf(type) ?? 'error'}`;
  switch (code) {
    case 'invalid_api_key':
    case 'unauthorized':
      return new AsrError('auth', { detail });
    case 'model_not_found':
      return new AsrError('protocol', { detail });
    case 'insufficient_quota':
      return new AsrError('quota', { detail });
    case 'rate_limit_exceeded':
      return new AsrError('quota', { detail, retryable: true });
    case 'session_expired':
      return new AsrError('network', { detail, retryable: true });
    default:
      return type === 'invalid_request_error' ? new AsrError('protocol', { detail }) : new AsrError('unknown', { detail, retryable: true });
  }
}

/** A provider's code as a log-safe name, or undefined when it does not look like one. */
function nameOf(text: string | undefined): string | undefined {
  return text !== undefined && /^[\w.-]{1,64}$/.test(text) ? text : undefined;
}
