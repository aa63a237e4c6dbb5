import type { AsrConnection, AuthRecord, ConnectOptions } from '../../../asr/adapter';
import { AsrError, networkError } from '../../../asr/asrError';
import type { RecognitionEvent, RecognitionListener } from '../../../asr/events';
import { ManualClock } from '../../../asr/testing/manualClock';
import type { CaptureRequest, FrameListener, SpeechChange } from '../../../bridge/audio';
import type { SessionConfig } from '../config';
import type { SessionEvent } from '../events';
import { SessionMachine, type SessionAudio } from '../sessionMachine';

// A scripted world for the session machine: a capture that emits frames when the
// test says so, a provider whose connections the test drives, and a clock that
// moves only with the frames.

export class FakeAudio implements SessionAudio {
  private frameListeners = new Set<FrameListener>();
  private speechListeners = new Set<(change: SpeechChange) => void>();
  private errorListeners = new Set<(code: string) => void>();
  starts = 0;
  stops = 0;
  readonly requests: CaptureRequest[] = [];
  startResult: Promise<void> = Promise.resolve();

  start(request: CaptureRequest): Promise<void> {
    this.starts += 1;
    this.requests.push(request);
    return this.startResult;
  }

  stop(): Promise<void> {
    this.stops += 1;
    return Promise.resolve();
  }

  onFrame(listener: FrameListener) {
    this.frameListeners.add(listener);
    return () => void this.frameListeners.delete(listener);
  }

  onSpeech(listener: (change: SpeechChange) => void) {
    this.speechListeners.add(listener);
    return () => void this.speechListeners.delete(listener);
  }

  onError(listener: (code: string) => void) {
    this.errorListeners.add(listener);
    return () => void this.errorListeners.delete(listener);
  }

  frame(samples: Int16Array, startMs: number): void {
    for (const listener of [...this.frameListeners]) listener(samples, startMs);
  }

  speech(change: SpeechChange): void {
    for (const listener of [...this.speechListeners]) listener(change);
  }

  error(code: string): void {
    for (const listener of [...this.errorListeners]) listener(code);
  }
}

export class FakeConnection implements AsrConnection {
  readonly sent: Int16Array[] = [];
  finalizes = 0;
  closed = false;
  count = 0;
  private listeners = new Set<RecognitionListener>();
  received?: () => number;

  constructor(readonly openedAtMs: number, withReceived: boolean) {
    if (withReceived) this.received = () => this.count;
  }

  send(samples: Int16Array): void {
    if (this.closed) throw new Error('closed');
    this.sent.push(samples);
  }

  finalize(): void {
    this.finalizes += 1;
  }

  close(): Promise<void> {
    this.closed = true;
    return Promise.resolve();
  }

  on(listener: RecognitionListener) {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  emit(event: RecognitionEvent): void {
    this.count += 1;
    for (const listener of [...this.listeners]) listener(event);
  }

  /** Numbers of the frames sent, in order; -1 for silence the machine made up. */
  sentFrameNumbers(): number[] {
    return this.sent.map((samples) => frameNumbers.get(samples) ?? -1);
  }
}

export type ConnectBehaviour = 'ok' | 'hang' | AsrError;

export class FakeProvider {
  readonly connections: FakeConnection[] = [];
  readonly attemptTimes: number[] = [];
  /** Each attempt takes the next behaviour; when empty, `fallback`. */
  readonly script: ConnectBehaviour[] = [];
  fallback: ConnectBehaviour = 'ok';
  withReceived = false;

  constructor(private readonly clock: ManualClock) {}

  connect(_auth: AuthRecord, _options: ConnectOptions, signal?: AbortSignal): Promise<AsrConnection> {
    this.attemptTimes.push(this.clock.now());
    const behaviour = this.script.shift() ?? this.fallback;
    if (behaviour instanceof AsrError) return Promise.reject(behaviour);
    if (behaviour === 'hang') {
      return new Promise((_, reject) => signal?.addEventListener('abort', () => reject(networkError('aborted')), { once: true }));
    }
    const connection = new FakeConnection(this.clock.now(), this.withReceived);
    this.connections.push(connection);
    return Promise.resolve(connection);
  }

  get last(): FakeConnection {
    return this.connections[this.connections.length - 1]!;
  }
}

// Which audio went where: every frame the fake capture emits is numbered.
const frameNumbers = new WeakMap<Int16Array, number>();

export function numberedFrame(index: number, amplitude: number): Int16Array {
  const samples = new Int16Array(320);
  for (let i = 0; i < samples.length; i += 1) samples[i] = i % 2 === 0 ? amplitude : -amplitude;
  frameNumbers.set(samples, index);
  return samples;
}

export function flush(): Promise<void> {
  return new Promise((resolve) => setImmediate(resolve));
}

export interface HarnessOptions {
  readonly config?: Partial<SessionConfig>;
  readonly auth?: AuthRecord;
}

export function sessionHarness(options: HarnessOptions = {}) {
  const clock = new ManualClock();
  const audio = new FakeAudio();
  const provider = new FakeProvider(clock);
  const logs: Array<{ atMs: number; line: string }> = [];
  const events: Array<SessionEvent & { atMs: number }> = [];
  const auth = options.auth ?? { kind: 'apiKey', key: 'k' };
  const machine = new SessionMachine({
    audio,
    provider,
    auth: () => Promise.resolve(auth),
    options: { language: 'en', sampleRate: 16000, speakers: false },
    clock,
    log: (_level, line) => logs.push({ atMs: clock.now(), line }),
    config: { autoPauseSilenceMs: null, ...options.config },
  });
  machine.subscribe((event) => events.push({ ...event, atMs: clock.now() }));
  let frameIndex = 0;
  // Silence frames are all zeros apart from their number; loud ones carry a square wave.
  let amplitude = 0;
  let loudPattern = false;

  const step = async () => {
    const loud = loudPattern ? frameIndex % 4 !== 3 : amplitude > 0;
    audio.frame(numberedFrame(frameIndex, loud ? Math.max(amplitude, 3000) : 0), frameIndex * 20);
    frameIndex += 1;
    clock.advance(20);
    await flush();
  };

  return {
    clock,
    audio,
    provider,
    machine,
    logs,
    events,
    get frameIndex() {
      return frameIndex;
    },
    /** Feeds `ms` of frames in real-time steps. */
    async run(ms: number) {
      for (let elapsed = 0; elapsed < ms; elapsed += 20) await step();
    },
    /** Runs until `done` holds, at most `maxMs`; gives whether it held. */
    async runUntil(done: () => boolean, maxMs: number) {
      for (let elapsed = 0; elapsed < maxMs && !done(); elapsed += 20) await step();
      return done();
    },
    setLoudness(kind: 'silent' | 'loud' | 'room') {
      amplitude = kind === 'loud' ? 3000 : 0;
      loudPattern = kind === 'room';
    },
    speech(speaking: boolean) {
      audio.speech({ speaking, tMs: frameIndex * 20 });
    },
    async start(paused = false) {
      const started = machine.start({ source: 'mic' }, paused);
      await flush();
      await started;
    },
    of<T extends SessionEvent['type']>(type: T) {
      return events.filter((event) => event.type === type) as Array<Extract<SessionEvent, { type: T }> & { atMs: number }>;
    },
    states() {
      return this.of('state').map((event) => event.state);
    },
    logged(prefix: string) {
      return logs.filter((entry) => entry.line.startsWith(prefix));
    },
  };
}
