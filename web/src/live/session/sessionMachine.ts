import type { CaptureRequest, SpeechChange } from '../../bridge/audio';
import { type TimedFrame } from './audioBuffer';
import {
  CAPTURE_HUNG_START_MS,
  CAPTURE_START_TIMEOUT_MS,
  CAPTURE_STOP_TIMEOUT_MS,
  STALL_CONFIRM_MS,
  type PlannedReason,
  type RuntimeConfig,
} from './config';
import { SessionCore } from './sessionCore';
import type { SessionConnection } from './sessionConnection';
import { within } from './waits';

// One recording's audio feed and its provider connection: what goes to the
// provider, what waits in the buffer, when to reconnect, rotate, pause and resume,
// and which audio became a gap. It knows nothing of sentences. This half holds the
// decisions; the connections themselves are kept by `SessionCore`.

export type { SessionAudio, SessionMachineDeps } from './sessionCore';

type PauseReason = 'manual' | 'auto';

export class SessionMachine extends SessionCore {
  private audioOptions: CaptureRequest | null = null;
  private unlistenCapture: (() => void) | null = null;
  private captureStart: Promise<unknown> | null = null;
  private captureCleanup: Promise<void> | null = null;
  private stopping: Promise<void> | null = null;
  private pauseReason: PauseReason | null = null;
  private holdTimer: object | number | null = null;
  private rotationTimer: object | number | null = null;
  private offlineSince: number | null = null;
  private lastRecoveryAt: number | null = null;
  private recoveryPending = false;
  private readonly silentFrame = new Int16Array(320);

  updateConfig(update: Partial<RuntimeConfig>): void {
    this.runtime = { ...this.runtime, ...update };
    this.auto.configure({ ...this.config, ...this.runtime });
  }

  async start(audio?: CaptureRequest, paused = false): Promise<void> {
    await this.stopping;
    await this.captureCleanup;
    if (this.current !== 'idle' && this.current !== 'error') return;
    const request = audio ?? this.audioOptions;
    if (request === null) throw new Error('session.no_audio_options');
    this.audioOptions = request;
    const op = this.takeOperation();
    this.stopRequested = false;
    this.buffer.clear();
    this.replayFromMs = null;
    this.reconnectStart = null;
    this.latestFrameMs = 0;
    this.auto.reset();
    this.setState('connecting');
    this.listenToCapture();
    if (!(await this.startCapture(request, op))) return;
    if (paused) {
      this.pauseReason = 'manual';
      this.setState('paused', 'manual');
      return;
    }
    const opened = await this.open(op, this.config.connectTimeoutMs);
    if ('stale' in opened) return;
    if (opened.ok) this.adopt(opened.connection, op);
    else this.fail(opened.error.code, opened.error.retryable);
  }

  stop(): Promise<void> {
    if (this.stopping !== null) return this.stopping;
    if (this.current === 'idle') return Promise.resolve();
    const stopping = this.runStop().finally(() => {
      this.stopping = null;
    });
    this.stopping = stopping;
    return stopping;
  }

  private async runStop(): Promise<void> {
    const wasLive = this.current === 'live';
    this.stopRequested = true;
    this.takeOperation();
    this.cancelRotation();
    this.cancelHold();
    this.unlisten();
    const captureStopped = this.stopCapture();
    await this.closing;
    const connection = this.connection;
    if (connection !== null) await this.finish(connection, wasLive);
    await captureStopped;
    this.settleBuffer();
    this.setState('idle');
  }

  private async startCapture(request: CaptureRequest, op: number): Promise<boolean> {
    const started = this.deps.audio.start(request);
    this.captureStart = started.catch(() => undefined);
    try {
      const result = await within(this.deps.clock, started, CAPTURE_START_TIMEOUT_MS);
      if (op !== this.operation) return false;
      if (result !== undefined) return true;
      this.deps.log('warn', `session.audio_start_timeout ms=${CAPTURE_START_TIMEOUT_MS}`);
      this.fail('audio.timeout', true);
    } catch (failure) {
      if (op === this.operation) this.fail(failure instanceof Error ? failure.message : String(failure), true);
    }
    return false;
  }

  /** Ends capture in the background; waits are bounded so a hung host cannot hold a stop. */
  private stopCapture(): Promise<void> {
    const pendingStart = this.captureStart;
    this.captureStart = null;
    const { clock, log, audio } = this.deps;
    const cleanup = (async () => {
      if (pendingStart !== null && (await within(clock, pendingStart, CAPTURE_HUNG_START_MS)) === undefined) {
        log('warn', `session.audio_start_hung ms=${CAPTURE_HUNG_START_MS}`);
      }
      try {
        if ((await within(clock, audio.stop(), CAPTURE_STOP_TIMEOUT_MS)) === undefined) log('warn', `session.audio_stop_timeout ms=${CAPTURE_STOP_TIMEOUT_MS}`);
      } catch {
        // A capture that fails to stop is gone as far as this session is concerned.
      }
    })();
    this.captureCleanup = cleanup.finally(() => {
      if (this.captureCleanup === cleanup) this.captureCleanup = null;
    });
    return cleanup;
  }

  private listenToCapture(): void {
    this.unlisten();
    const { audio } = this.deps;
    const removers = [
      audio.onFrame((samples, startMs) => this.onFrame(samples, startMs)),
      audio.onSpeech((change) => this.onVoice(change)),
      audio.onError((code) => {
        if (this.current !== 'idle' && this.current !== 'error') this.fail(code, true);
      }),
    ];
    this.unlistenCapture = () => removers.forEach((remove) => remove());
  }

  private unlisten(): void {
    this.unlistenCapture?.();
    this.unlistenCapture = null;
  }

  private onFrame(samples: Int16Array, startMs: number): void {
    if (this.stopRequested) return;
    this.latestFrameMs = startMs;
    this.auto.energy.feed(samples);
    const frame = { samples, startMs };
    switch (this.current) {
      case 'live':
        this.liveFrame(frame);
        return;
      case 'paused':
        this.pausedFrame(frame);
        return;
      case 'connecting':
      case 'reconnecting':
        this.buffer.append(frame);
        return;
      case 'idle':
      case 'error':
        return;
    }
  }

  private liveFrame(frame: TimedFrame): void {
    const connection = this.connection;
    if (connection === null) {
      this.buffer.append(frame);
      return;
    }
    try {
      connection.send(frame);
    } catch {
      this.startReconnecting('send');
      this.buffer.append(frame);
      return;
    }
    this.checkStall(connection);
    if (this.current !== 'live') return;
    const decision = this.auto.pauseDue(frame.startMs);
    if (decision === null) return;
    if (decision.kind === 'silence') this.deps.log('info', `session.auto_pause silenceMs=${decision.silenceMs} vadEvents=${this.auto.voiceEvents}`);
    else this.deps.log('info', `session.auto_pause reason=probe_no_text backoffMs=${decision.backoffMs}`);
    this.pause('auto');
  }

  private pausedFrame(frame: TimedFrame): void {
    const held = this.connection;
    if (this.holdTimer !== null && held !== null) {
      try {
        held.send({ samples: this.silentFrameOf(frame.samples.length), startMs: frame.startMs });
      } catch {
        this.releaseHold();
      }
    }
    this.buffer.append(frame);
    if (this.pauseReason !== 'auto' || !this.runtime.autoResume) return;
    const decision = this.auto.resumeDue(frame.startMs);
    if (decision === null) return;
    if (decision.kind === 'loud') this.deps.log('info', `session.auto_resume trigger=loud backoffMs=${decision.backoffMs}`);
    void this.resumeWith('auto', decision.replayFromMs);
  }

  private silentFrameOf(length: number): Int16Array {
    return length === this.silentFrame.length ? this.silentFrame : new Int16Array(length);
  }

  private onVoice(change: SpeechChange): void {
    this.auto.voice(change);
    if (!change.speaking) this.waits.wake();
  }

  protected override connectionFailed(connection: SessionConnection, failure: { readonly code: string; readonly retryable: boolean }): void {
    if (this.stopRequested || connection.finishing) return;
    if (this.holdTimer !== null) {
      this.releaseHold();
      return;
    }
    if (failure.retryable) this.startReconnecting(failure.code);
    else this.fail(failure.code, false);
  }

  pause(reason: PauseReason = 'manual'): void {
    const from = this.current;
    if (from !== 'live' && from !== 'reconnecting' && from !== 'connecting') return;
    this.takeOperation();
    if (reason === 'manual') this.auto.resetProbe();
    this.pauseReason = reason;
    this.reconnectStart = null;
    this.settleBuffer();
    this.setState('paused', reason);
    const connection = this.connection;
    if (from === 'connecting' || connection === null || connection.finishing) return;
    if (reason === 'manual' && this.config.pauseHoldMs > 0 && this.closing === null) {
      this.hold(connection);
      return;
    }
    this.cancelRotation();
    this.finishInBackground(connection, true);
  }

  resume(): Promise<void> {
    if (this.current !== 'paused') return Promise.resolve();
    this.auto.resetProbe();
    return this.resumeWith('manual', null);
  }

  private async resumeWith(reason: PauseReason, replayFromMs: number | null): Promise<void> {
    if (this.current !== 'paused') return;
    const held = this.connection;
    if (reason === 'manual' && this.holdTimer !== null && held !== null) {
      this.takeOperation();
      this.cancelHold();
      this.buffer.clear();
      this.auto.silenceFrom(this.latestFrameMs);
      this.setState('live', 'manual');
      this.deps.log('info', 'session.pause_hold_resumed');
      this.scheduleRotation(held);
      return;
    }
    const op = this.takeOperation();
    if (reason === 'manual') this.buffer.clear();
    else this.replayFromMs = replayFromMs;
    this.setState('connecting', reason);
    const opened = await this.open(op, this.config.connectTimeoutMs);
    if ('stale' in opened) return;
    if (opened.ok) this.adopt(opened.connection, op);
    else if (opened.error.retryable) this.startReconnecting(opened.error.code);
    else this.fail(opened.error.code, false);
  }

  private hold(connection: SessionConnection): void {
    try {
      connection.connection.finalize();
    } catch {
      // Finalising is a courtesy; the held connection keeps going without it.
    }
    const holdMs = this.config.pauseHoldMs;
    this.holdTimer = this.deps.clock.setTimeout(() => {
      this.holdTimer = null;
      if (this.current !== 'paused' || this.connection !== connection) return;
      this.deps.log('info', 'session.pause_hold_released');
      this.finishInBackground(connection, false);
    }, holdMs);
    this.deps.log('info', `session.pause_hold ms=${holdMs}`);
  }

  private releaseHold(): void {
    this.cancelHold();
    this.dropConnection();
  }

  private cancelHold(): void {
    if (this.holdTimer !== null) this.deps.clock.clearTimeout(this.holdTimer);
    this.holdTimer = null;
  }

  protected override startReconnecting(reason: string): void {
    const op = this.takeOperation();
    this.requeueUnconfirmed(reason);
    this.dropConnection();
    this.setState('reconnecting', reason);
    this.reconnectStart ??= this.deps.clock.now();
    void this.reconnectLoop(op);
  }

  private async reconnectLoop(op: number): Promise<void> {
    const { clock, log } = this.deps;
    for (let attempt = 0; ; attempt += 1) {
      await this.waitForRetrySlot(op, attempt);
      if (op !== this.operation) return;
      const elapsed = clock.now() - (this.reconnectStart ?? clock.now());
      if (elapsed >= this.config.maxReconnectMs) {
        this.fail('network', true);
        return;
      }
      const opened = await this.open(op, this.config.maxReconnectMs - elapsed);
      if ('stale' in opened) return;
      if (opened.ok) {
        this.adopt(opened.connection, op);
        return;
      }
      const { code, retryable } = opened.error;
      log('warn', `session.reconnect_failed code=${code} attempt=${attempt + 1}`);
      if (!retryable || clock.now() - (this.reconnectStart ?? 0) >= this.config.maxReconnectMs) {
        this.fail(code, retryable);
        return;
      }
    }
  }

  private async waitForRetrySlot(op: number, attempt: number): Promise<void> {
    const { clock } = this.deps;
    for (;;) {
      const now = clock.now();
      const deadlineMs = (this.reconnectStart ?? now) + this.config.maxReconnectMs - now;
      let waitMs: number;
      if (this.recoveryPending) {
        this.recoveryPending = false;
        waitMs = this.attempts.budgetWaitMs(now, true);
      } else {
        const retryMs = this.attempts.retryDelayMs(attempt, now, this.buffer.durationMs() > 0);
        waitMs = Math.max(retryMs, this.attempts.budgetWaitMs(now, false));
      }
      waitMs = Math.min(waitMs, deadlineMs);
      if (waitMs <= 0) return;
      const woke = await this.waits.sleep(waitMs);
      if (op !== this.operation || woke === 'elapsed') return;
    }
  }

  networkLost(): void {
    this.offlineSince = this.deps.clock.now();
    this.deps.log('info', 'session.network_lost');
    const connection = this.connection;
    if (this.current !== 'live' || connection === null) return;
    if (connection.connection.received !== undefined) this.checkStall(connection);
    else this.startReconnecting('offline');
  }

  networkRecovered(): void {
    const now = this.deps.clock.now();
    this.offlineSince = null;
    if (this.current !== 'reconnecting') return;
    const debounce = this.config.recoveryDebounceMs;
    if (this.lastRecoveryAt !== null && now - this.lastRecoveryAt < debounce) return;
    if (this.attemptAbort !== null && this.attemptStartedAt !== null && now - this.attemptStartedAt < debounce) return;
    this.lastRecoveryAt = now;
    this.deps.log('info', 'session.network_recovered');
    this.recoveryPending = true;
    if (this.attemptAbort !== null) this.attemptAbort.abort();
    else this.waits.wake();
  }

  private checkStall(connection: SessionConnection): void {
    const received = connection.connection.received;
    if (received === undefined) return;
    const { clock, log } = this.deps;
    const count = received();
    if (count !== connection.lastReceived) {
      connection.lastReceived = count;
      connection.lastActivityAt = clock.now();
      return;
    }
    const offline = this.offlineSince !== null;
    const limitMs = offline ? this.config.offlineStallTimeoutMs : this.config.stallTimeoutMs;
    if (connection.stallTimer !== null || clock.now() - connection.lastActivityAt < limitMs) return;
    connection.stallTimer = clock.setTimeout(() => {
      connection.stallTimer = null;
      if (connection !== this.connection || this.current !== 'live' || received() !== connection.lastReceived) return;
      const reason = this.offlineSince !== null ? 'offline' : 'stalled';
      log('warn', `session.stalled reason=${reason} silentMs=${clock.now() - connection.lastActivityAt}`);
      this.startReconnecting(reason);
    }, STALL_CONFIRM_MS);
  }

  refreshContext(): Promise<void> {
    return this.reconfigure('context', this.config.reconfigureBreakWaitMs);
  }

  async reconfigure(reason: PlannedReason, breakWaitMs: number = this.config.reconfigureBreakWaitMs): Promise<void> {
    if (this.current !== 'live' || this.stopRequested) return;
    const { clock, log } = this.deps;
    const op = this.takeOperation();
    for (let waitMs = this.attempts.budgetWaitMs(clock.now(), false); waitMs > 0; waitMs = this.attempts.budgetWaitMs(clock.now(), false)) {
      log('info', `session.reconfigure_wait reason=${reason} ms=${waitMs}`);
      await this.waits.sleep(waitMs);
      if (op !== this.operation) return;
    }
    await this.waitForBreak(op, breakWaitMs);
    const old = this.connection;
    if (op !== this.operation || this.current !== 'live' || old === null) return;
    this.buffer.clear();
    this.setState('reconnecting', reason);
    this.finishInBackground(old, true);
    const opened = await this.open(op, this.config.connectTimeoutMs);
    if ('stale' in opened) return;
    if (opened.ok) this.adopt(opened.connection, op);
    else if (opened.error.retryable) this.startReconnecting(opened.error.code);
    else this.fail(opened.error.code, false);
  }

  private async waitForBreak(op: number, maxMs: number): Promise<void> {
    const { clock } = this.deps;
    const deadline = clock.now() + maxMs;
    this.endpointSeen = false;
    const atBreak = () => !this.partialNonBlank && (!this.auto.speaking || this.endpointSeen);
    while (!atBreak()) {
      const leftMs = deadline - clock.now();
      if (leftMs <= 0 || (await this.waits.sleep(leftMs)) === 'elapsed') {
        if (op === this.operation && !atBreak()) this.deps.log('info', 'session.reconfigure_no_break');
        return;
      }
      if (op !== this.operation) return;
    }
  }

  protected override scheduleRotation(connection: SessionConnection): void {
    this.cancelRotation();
    const lifeMs = connection.maxSessionMs;
    if (lifeMs === null) return;
    const { clock, log } = this.deps;
    const leadMs = Math.min(this.config.rotateLeadMs, lifeMs / 4);
    const marginMs = Math.min(this.config.rotateForceMarginMs, lifeMs / 10);
    const hardDeadline = connection.openedAt + lifeMs - marginMs;
    const fireAt = Math.min(connection.openedAt + lifeMs - leadMs, hardDeadline);
    this.rotationTimer = clock.setTimeout(() => {
      this.rotationTimer = null;
      if (connection !== this.connection || this.current !== 'live') return;
      const breakWaitMs = Math.max(0, hardDeadline - clock.now());
      log('info', `session.rotate breakWaitMs=${breakWaitMs}`);
      void this.reconfigure('rotate', breakWaitMs);
    }, fireAt - clock.now());
  }

  protected override cancelRotation(): void {
    if (this.rotationTimer !== null) this.deps.clock.clearTimeout(this.rotationTimer);
    this.rotationTimer = null;
  }

  private fail(code: string, retryable: boolean): void {
    this.takeOperation();
    this.unlisten();
    this.cancelHold();
    this.dropConnection();
    void this.stopCapture();
    this.settleBuffer();
    this.deps.log('warn', `session.error code=${code} retryable=${retryable}`);
    this.setState('error', code);
    this.emit({ type: 'error', code, retryable });
  }
}
