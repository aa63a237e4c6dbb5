import type { AuthRecord, ConnectOptions, ProviderAdapter } from '../../asr/adapter';
import { AsrError, networkError } from '../../asr/asrError';
import type { AsrClock } from '../../asr/environment';
import type { RecognitionEvent } from '../../asr/events';
import type { AudioGroup } from '../../bridge/audio';
import type { Log } from '../../bridge/events';
import { createListeners } from '../../bridge/listeners';
import type { SessionState } from '../../state/stores/session';
import { AudioBuffer, framesDurationMs, joinSamples, type Span, type TakenAudio, type TimedFrame } from './audioBuffer';
import { AutoPause } from './autoPause';
import {
  DEFAULT_SESSION_CONFIG,
  MAX_PROVIDER_DRAIN_MS,
  MIN_BACKFILL_MS,
  type RuntimeConfig,
  type SessionConfig,
} from './config';
import { shiftResult, type SessionEvent, type SessionListener } from './events';
import { AttemptLog } from './retryPolicy';
import { SessionConnection } from './sessionConnection';
import { Waits, within } from './waits';

// The session machine's keeping of its provider connection: opening one, adopting
// it with the buffered audio, hearing its results on the session time line, and
// finishing it; plus the state, the events and the operation number that every
// decision of the machine goes through.

export type SessionAudio = Pick<AudioGroup, 'start' | 'stop' | 'onFrame' | 'onSpeech' | 'onError'>;

export interface SessionMachineDeps {
  readonly audio: SessionAudio;
  readonly provider: Pick<ProviderAdapter, 'connect'>;
  readonly auth: (signal: AbortSignal, options: ConnectOptions) => Promise<AuthRecord>;
  readonly options: ConnectOptions | (() => ConnectOptions | Promise<ConnectOptions>);
  readonly clock: AsrClock;
  readonly log: Log;
  readonly config?: Partial<SessionConfig>;
}

type Opened = { readonly ok: true; readonly connection: SessionConnection } | { readonly ok: false; readonly error: AsrError } | { readonly ok: false; readonly stale: true };

function asAsrError(failure: unknown): AsrError {
  return failure instanceof AsrError ? failure : networkError(failure instanceof Error ? failure.message : undefined);
}

export abstract class SessionCore {
  protected current: SessionState = 'idle';
  protected readonly config: SessionConfig;
  protected runtime: RuntimeConfig;
  protected readonly listeners = createListeners<[SessionEvent]>();
  protected readonly buffer: AudioBuffer;
  protected readonly attempts: AttemptLog;
  protected readonly waits: Waits;
  protected readonly auto: AutoPause;
  protected operation = 0;
  protected connectionCount = 0;
  protected connection: SessionConnection | null = null;
  protected closing: Promise<void> | null = null;
  protected attemptAbort: AbortController | null = null;
  protected attemptStartedAt: number | null = null;
  protected stopRequested = false;
  protected replayFromMs: number | null = null;
  protected reconnectStart: number | null = null;
  protected latestFrameMs = 0;
  protected partialPending = false;
  protected partialNonBlank = false;
  protected endpointSeen = false;
  protected releaseFinal: (() => void) | null = null;

  constructor(protected readonly deps: SessionMachineDeps) {
    this.config = { ...DEFAULT_SESSION_CONFIG, ...deps.config };
    this.runtime = { autoPauseSilenceMs: this.config.autoPauseSilenceMs, autoResume: this.config.autoResume };
    this.buffer = new AudioBuffer(this.config.bufferMs);
    this.attempts = new AttemptLog(this.config);
    this.waits = new Waits(deps.clock);
    this.auto = new AutoPause(this.config);
  }

  get state(): SessionState {
    return this.current;
  }

  subscribe(listener: SessionListener): () => void {
    return this.listeners.add(listener);
  }

  protected async resolveOptions(): Promise<ConnectOptions> {
    const { options } = this.deps;
    return typeof options === 'function' ? await options() : options;
  }

  /** One connection attempt, limited in time; adopted by the caller. */
  protected async open(op: number, limitMs: number): Promise<Opened> {
    const { clock } = this.deps;
    this.attempts.record(clock.now());
    this.attemptStartedAt = clock.now();
    const abort = new AbortController();
    this.attemptAbort = abort;
    const timeout = clock.setTimeout(() => abort.abort(), Math.min(this.config.connectTimeoutMs, limitMs));
    let connection: SessionConnection;
    try {
      connection = await this.connect(abort.signal);
    } catch (failure) {
      return op === this.operation ? { ok: false, error: asAsrError(failure) } : { ok: false, stale: true };
    } finally {
      clock.clearTimeout(timeout);
      if (this.attemptAbort === abort) this.attemptAbort = null;
    }
    if (op !== this.operation) return this.discard(connection);
    const waitStart = clock.now();
    await this.closing;
    if (op !== this.operation) return this.discard(connection);
    connection.waitPrevMs = Math.round(clock.now() - waitStart);
    return { ok: true, connection };
  }

  protected async connect(signal: AbortSignal): Promise<SessionConnection> {
    const { clock, provider, auth } = this.deps;
    const aborted = new Promise<never>((_, reject) => {
      const onAbort = () => reject(networkError('aborted'));
      if (signal.aborted) onAbort();
      else signal.addEventListener('abort', onAbort, { once: true });
    });
    aborted.catch(() => undefined);
    const started = clock.now();
    const options = await Promise.race([this.resolveOptions(), aborted]);
    const record = await Promise.race([auth(signal, options), aborted]);
    const authed = clock.now();
    const opening = provider.connect(record, options, signal);
    let raw;
    try {
      raw = await Promise.race([opening, aborted]);
    } catch (failure) {
      // An attempt given up on may still open later: nobody would close it.
      opening.then((late) => void late.close(), () => undefined);
      throw failure;
    }
    const maxSessionMs = record.kind === 'token' ? (record.maxSessionMs ?? null) : null;
    const connection = new SessionConnection(raw, clock.now(), maxSessionMs, { authMs: Math.round(authed - started), openMs: Math.round(clock.now() - authed) }, this.config.bufferMs);
    connection.removeListener = raw.on((event) => this.onConnectionEvent(connection, event));
    return connection;
  }

  protected discard(connection: SessionConnection): Opened {
    connection.removeListener();
    void connection.connection.close().catch(() => undefined);
    return { ok: false, stale: true };
  }

  protected adopt(connection: SessionConnection, op: number): void {
    this.connectionCount += 1;
    connection.id = this.connectionCount;
    this.connection = connection;
    this.partialPending = false;
    this.partialNonBlank = false;
    const early = connection.early ?? [];
    connection.early = null;
    for (const event of early) this.onConnectionEvent(connection, event);
    if (op !== this.operation) return;
    this.scheduleRotation(connection);
    const taken = this.replayFromMs === null ? this.buffer.takeAll() : this.buffer.takeFrom(this.replayFromMs);
    this.replayFromMs = null;
    const toSend = this.handOverBacklog(taken);
    const { authMs, openMs } = connection.timings;
    this.deps.log('info', `session.connected authMs=${authMs} openMs=${openMs} waitPrevMs=${connection.waitPrevMs} replayMs=${framesDurationMs(toSend)}`);
    for (let i = 0; i < toSend.length; i += 1) {
      try {
        connection.send(toSend[i]!);
      } catch {
        this.startReconnecting('send');
        for (const frame of toSend.slice(i)) this.buffer.append(frame);
        return;
      }
    }
    this.auto.silenceFrom(this.latestFrameMs);
    this.reconnectStart = null;
    this.setState('live');
  }

  /** Gives what is to be replayed; a long backlog goes to backfill (or is dropped) instead. */
  protected handOverBacklog(taken: TakenAudio): TimedFrame[] {
    const { frames, gap } = taken;
    const { backfillMinMs } = this.config;
    const durationMs = framesDurationMs(frames);
    const last = frames[frames.length - 1];
    if (backfillMinMs === null || durationMs < backfillMinMs || last === undefined) {
      this.emitGap(gap);
      return frames;
    }
    const span = { fromMs: frames[0]!.startMs, toMs: last.startMs + last.samples.length / 16 };
    if (!this.config.backfillKeepsAudio) {
      this.emitGap({ fromMs: gap?.fromMs ?? span.fromMs, toMs: span.toMs });
      this.deps.log('info', 'session.backlog_dropped');
      return [];
    }
    this.emitGap(gap);
    this.emitGap(span, joinSamples(frames));
    this.deps.log('info', `session.backfill ms=${durationMs}`);
    return [];
  }

  protected onConnectionEvent(connection: SessionConnection, event: RecognitionEvent): void {
    if (connection.early !== null) {
      connection.early.push(event);
      return;
    }
    if (connection !== this.connection) return;
    const offset = connection.offsetMs ?? this.latestFrameMs;
    switch (event.type) {
      case 'partial':
        this.partialPending = true;
        this.partialNonBlank = event.text.trim() !== '';
        if (this.partialNonBlank) this.auto.textArrived(this.latestFrameMs);
        else this.waits.wake();
        this.emit({ type: 'asr', event: shiftResult(event, offset) });
        return;
      case 'final': {
        this.partialPending = false;
        this.partialNonBlank = false;
        const shifted = shiftResult(event, offset);
        connection.latestFinalEndMs = Math.max(connection.latestFinalEndMs ?? Number.NEGATIVE_INFINITY, event.endMs + offset);
        if (event.text.trim() !== '') this.auto.textArrived(this.latestFrameMs);
        this.emit({ type: 'asr', event: shifted });
        this.releaseFinal?.();
        return;
      }
      case 'translation':
        this.emit({ type: 'asr', event: shiftResult(event, offset) });
        return;
      case 'endpoint':
        this.endpointSeen = true;
        this.emit({ type: 'asr', event: shiftResult(event, offset) });
        this.waits.wake();
        return;
      case 'finalized':
        this.releaseFinal?.();
        return;
      case 'error':
      case 'closed':
        this.releaseFinal?.();
        this.connectionFailed(connection, event.type === 'closed' ? { code: 'closed', retryable: true } : event);
        return;
    }
  }

  /** Finishes a connection: optionally waits for its last results, then closes it. */
  protected async finish(connection: SessionConnection, finalize: boolean): Promise<void> {
    const { clock, log } = this.deps;
    connection.finishing = true;
    connection.cancelStallTimer(clock);
    const began = clock.now();
    const waitMs = Math.max(this.config.finalWaitMs, Math.min(MAX_PROVIDER_DRAIN_MS, connection.connection.drainMs?.() ?? 0));
    if (finalize) {
      try {
        connection.connection.finalize();
      } catch {
        // A connection that cannot finalise is closed below all the same.
      }
      if (this.partialPending || this.auto.spokeRecently(this.latestFrameMs, this.config.finalWaitMs)) await this.waitForFinal(waitMs);
    }
    const closeWaitMs = Math.max(this.config.finalWaitMs, waitMs - (clock.now() - began));
    await within(clock, connection.connection.close(), closeWaitMs).catch(() => undefined);
    if (this.connection !== connection) return;
    const drainingMs = connection.connection.drainMs?.() ?? 0;
    const committedMs = connection.committedPointMs();
    const sentEndMs = connection.lastSentEndMs;
    if (drainingMs > 0 && sentEndMs !== null && sentEndMs > committedMs) {
      this.emitGap({ fromMs: Math.max(committedMs, connection.offsetMs ?? committedMs), toMs: sentEndMs });
      log('warn', 'session.drain_timeout');
    }
    this.forgetConnection();
  }

  /** Until a final, finalized, error or close arrives, or `ms` passed. */
  protected waitForFinal(ms: number): Promise<void> {
    const { clock } = this.deps;
    return new Promise((resolve) => {
      const release = () => {
        clock.clearTimeout(handle);
        if (this.releaseFinal === release) this.releaseFinal = null;
        resolve();
      };
      const handle = clock.setTimeout(release, ms);
      this.releaseFinal = release;
    });
  }

  /** Tracks a close so the next connection is adopted only after it. */
  protected finishInBackground(connection: SessionConnection, finalize: boolean): void {
    const closing = Promise.all([this.closing, this.finish(connection, finalize)]).then(() => undefined);
    this.closing = closing;
    void closing.finally(() => {
      if (this.closing === closing) this.closing = null;
    });
  }

  protected forgetConnection(): void {
    const connection = this.connection;
    if (connection === null) return;
    connection.removeListener();
    connection.cancelStallTimer(this.deps.clock);
    this.cancelRotation();
    this.connection = null;
  }

  /** Drops the connection without waiting for its close. */
  protected dropConnection(): void {
    const connection = this.connection;
    if (connection === null) return;
    connection.finishing = true;
    this.forgetConnection();
    void connection.connection.close().catch(() => undefined);
  }

  /** On pause, stop and failure: audio that was waiting for a connection becomes a gap. */
  protected settleBuffer(): void {
    const { backfillMinMs, backfillKeepsAudio } = this.config;
    if (this.current === 'reconnecting' && backfillMinMs !== null && backfillKeepsAudio && this.buffer.durationMs() >= MIN_BACKFILL_MS) {
      const { frames, gap } = this.buffer.takeAll();
      const last = frames[frames.length - 1]!;
      this.emitGap(gap);
      this.emitGap({ fromMs: frames[0]!.startMs, toMs: last.startMs + last.samples.length / 16 }, joinSamples(frames));
    } else if (this.current === 'reconnecting' || this.current === 'connecting') {
      this.emitGap(this.buffer.span());
    }
    this.buffer.clear();
  }

  /** Audio the lost connection did not confirm goes back into the buffer, to be heard again. */
  protected requeueUnconfirmed(reason: string): void {
    const connection = this.connection;
    if (connection === null || connection.offsetMs === null) return;
    if (this.buffer.durationMs() > 0) {
      connection.sent.clear();
      return;
    }
    const { frames, gap } = connection.sent.takeEndingAfter(connection.committedPointMs());
    this.emitGap(gap);
    for (const frame of frames) this.buffer.append(frame);
    this.deps.log('info', `session.requeue reason=${reason} ms=${this.buffer.durationMs()}`);
  }

  /** Every change of direction: older waits, attempts and timers see they are stale. */
  protected takeOperation(): number {
    this.operation += 1;
    this.attemptAbort?.abort();
    this.attemptAbort = null;
    this.waits.endAll();
    return this.operation;
  }

  protected setState(state: SessionState, reason?: string): void {
    const prev = this.current;
    this.current = state;
    this.deps.log('info', `session.state ${prev}->${state}${reason === undefined ? '' : ` ${reason}`}`);
    this.emit({ type: 'state', state, prev, ...(reason === undefined ? {} : { reason }) });
  }

  protected emitGap(span: Span | null, audio?: Int16Array): void {
    if (span === null || span.toMs <= span.fromMs) return;
    this.emit({ type: 'gap', fromMs: span.fromMs, toMs: span.toMs, ...(audio === undefined ? {} : { audio }) });
  }

  protected emit(event: SessionEvent): void {
    this.listeners.emit(event);
  }

  protected abstract connectionFailed(connection: SessionConnection, failure: { readonly code: string; readonly retryable: boolean }): void;

  protected abstract startReconnecting(reason: string): void;

  protected abstract scheduleRotation(connection: SessionConnection): void;

  protected abstract cancelRotation(): void;
}
