import type { AsrClock } from '../environment';
import type { RecognitionEvent, RecognitionListener } from '../events';
import { PacedSender } from '../pacedSender';
import type { ProviderSocket } from './providerSocket';
import { SocketConnection } from './socketConnection';

// The connection of a service that refuses audio faster than real time: frames
// are queued and let out in chunks by a paced sender, and a close first lets the
// queue drain so that the end message follows the last audio.
// These services speak first (a greeting, or a refusal of the credentials), and
// that message may arrive in the same turn as the socket opens, before the caller
// had the connection to listen to: events are held until the first listener.

const SPEED_UP = 2;
const DRAIN_WAIT_MS = 10_000;

export interface Pacing {
  readonly sampleRate: number;
  readonly chunkMs: number;
}

export abstract class PacedConnection extends SocketConnection {
  private readonly pacer: PacedSender;
  private closedPaced: Promise<void> | null = null;
  private held: RecognitionEvent[] | null = [];

  protected constructor(socket: ProviderSocket, clock: AsrClock, pacing: Pacing, closeWaitMs?: number) {
    super(socket, clock, closeWaitMs);
    this.pacer = new PacedSender({ ...pacing, speedUp: SPEED_UP, clock, sendChunk: (chunk) => this.sendChunk(chunk) });
  }

  /** Audio still queued, at the pace the service allows. */
  readonly drainMs = (): number => this.pacer.queuedMs / SPEED_UP;

  override on(listener: RecognitionListener): () => void {
    const remove = super.on(listener);
    if (this.held !== null) {
      // After the caller's own set-up in this turn; later events queue behind these.
      queueMicrotask(() => {
        for (const event of this.held ?? []) super.emit(event);
        this.held = null;
      });
    }
    return remove;
  }

  protected override emit(event: RecognitionEvent): void {
    if (this.held !== null) this.held.push(event);
    else super.emit(event);
  }

  override send(samples: Int16Array): void {
    if (this.usable) this.pacer.push(samples);
  }

  override close(): Promise<void> {
    this.closedPaced ??= this.drainThenClose();
    return this.closedPaced;
  }

  /** How one chunk travels; plain binary PCM unless the service frames it. */
  protected sendAudio(chunk: Int16Array): void {
    this.sendRaw(new Uint8Array(chunk.buffer as ArrayBuffer, chunk.byteOffset, chunk.byteLength));
  }

  private sendChunk(chunk: Int16Array): void {
    // A socket that went away (or a failure) takes the rest of the queue with it.
    if (this.usable) this.sendAudio(chunk);
    else this.pacer.drop();
  }

  private async drainThenClose(): Promise<void> {
    if (this.usable) await this.pacer.drain(DRAIN_WAIT_MS);
    this.pacer.drop();
    await super.close();
  }
}
