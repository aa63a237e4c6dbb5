import { createListeners } from '../../bridge/listeners';
import type { AsrConnection } from '../adapter';
import { AsrError, protocolError } from '../asrError';
import type { AsrClock, TimerHandle } from '../environment';
import type { RecognitionEvent, RecognitionListener } from '../events';
import { CLOSE_NORMAL, type ProviderSocket } from './providerSocket';

// What every WebSocket adapter shares: counting and reading messages, failing
// once, the polite close, and the "closed" event. An adapter says how to read a
// message, what ends the stream, and how long to wait for the service to finish.

/** No provider message comes near this; a bigger one is refused unread. */
export const MAX_MESSAGE_CHARS = 2 * 1024 * 1024;
const DEFAULT_CLOSE_WAIT_MS = 1000;

export type JsonObject = Readonly<Record<string, unknown>>;

export abstract class SocketConnection implements AsrConnection {
  private readonly listeners = createListeners<[RecognitionEvent]>();
  private receivedCount = 0;
  private failed = false;
  private closing = false;
  private socketClosed = false;
  private done = false;
  private wake: (() => void) | null = null;
  private closed: Promise<void> | null = null;

  protected constructor(
    private readonly socket: ProviderSocket,
    protected readonly clock: AsrClock,
    private readonly closeWaitMs = DEFAULT_CLOSE_WAIT_MS,
  ) {}

  /** Reads a JSON object the service sent; may throw, which fails the connection. */
  protected abstract handleMessage(message: JsonObject): void;

  /** The text or frame that tells the service the audio has ended, or null for none. */
  protected abstract endMessage(): string | Uint8Array<ArrayBuffer> | null;

  /** Binary messages are not expected from JSON services. */
  protected handleBinary(_data: ArrayBuffer): void {
    throw protocolError('binary message');
  }

  /** The error a close code (and its reason text) stands for, or null to report it as "closed". */
  protected closeError(_code: number, _reason: string): AsrError | null {
    return null;
  }

  /** Starts reading; called once the adapter is fully set up. */
  protected start(): void {
    this.socket.attach({ message: (data) => this.receive(data), close: (code, reason) => this.socketClose(code, reason) });
  }

  readonly received = (): number => this.receivedCount;

  on(listener: RecognitionListener): () => void {
    return this.listeners.add(listener);
  }

  send(samples: Int16Array): void {
    // Frames come from the feed, never from shared memory.
    this.sendRaw(new Uint8Array(samples.buffer as ArrayBuffer, samples.byteOffset, samples.byteLength));
  }

  abstract finalize(): void;

  close(): Promise<void> {
    this.closed ??= this.closeOnce();
    return this.closed;
  }

  protected get hasFailed(): boolean {
    return this.failed;
  }

  protected get usable(): boolean {
    return !this.failed && !this.closing && !this.socketClosed;
  }

  /** Text and binary sends are dropped once closing, closed or failed. */
  protected sendRaw(data: string | Uint8Array<ArrayBuffer>): void {
    if (this.usable) this.socket.send(data);
  }

  protected emit(event: RecognitionEvent): void {
    this.listeners.emit(event);
  }

  /** The service has finished; a pending close need not wait any longer. */
  protected markDone(): void {
    this.done = true;
    this.wake?.();
  }

  /** Once: reports the error, then closes the socket. */
  protected fail(error: AsrError): void {
    if (this.failed) return;
    this.failed = true;
    this.emit({ type: 'error', code: error.code, retryable: error.retryable, message: error.message });
    this.socket.close(CLOSE_NORMAL);
    this.wake?.();
  }

  private receive(data: string | ArrayBuffer): void {
    if (this.failed || this.socketClosed) return;
    this.receivedCount += 1;
    try {
      if (typeof data === 'string') this.handleMessage(parseObject(data));
      else this.handleBinary(data);
    } catch (failure) {
      // A reader that trips over a message it did not expect has met a malformed one.
      this.fail(failure instanceof AsrError ? failure : protocolError('unreadable message'));
    }
  }

  private socketClose(code: number, reason: string): void {
    if (this.socketClosed) return;
    this.socketClosed = true;
    this.wake?.();
    if (this.closing || this.failed) return;
    const error = this.closeError(code, reason);
    if (error !== null) this.fail(error);
    else this.emit({ type: 'closed', reason: `code=${code}` });
  }

  private async closeOnce(): Promise<void> {
    if (!this.usable) {
      this.closing = true;
      if (!this.socketClosed) this.socket.close(CLOSE_NORMAL);
      return;
    }
    const end = this.endMessage();
    if (end !== null) this.socket.send(end);
    this.closing = true;
    await this.untilDone();
    this.socket.close(CLOSE_NORMAL);
  }

  private untilDone(): Promise<void> {
    if (this.done || this.socketClosed || this.failed) return Promise.resolve();
    return new Promise((resolve) => {
      const timer: TimerHandle = this.clock.setTimeout(() => this.wake?.(), this.closeWaitMs);
      this.wake = () => {
        this.wake = null;
        this.clock.clearTimeout(timer);
        resolve();
      };
    });
  }
}

function parseObject(text: string): JsonObject {
  if (text.length > MAX_MESSAGE_CHARS) throw protocolError('message too large');
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw protocolError('bad json');
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw protocolError('not an object');
  return value as JsonObject;
}
