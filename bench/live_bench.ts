// The live path's own cost: a lecture's audio goes frame by frame through the
// session machine to a connection that answers with partials, finals and
// endpoints, and the sentence pipeline commits lines to the captions store. CPU is
// compared with the least any feed does per frame (one pass over the samples for
// a level); latencies are measured from a frame's arrival to its send and from a
// final's arrival to its caption line. Prints; builds nothing.
//   node --import tsx bench/live_bench.ts
import type { AsrConnection } from '../web/src/asr/adapter.ts';
import type { RecognitionEvent, RecognitionListener } from '../web/src/asr/events.ts';
import { ManualClock } from '../web/src/asr/testing/manualClock.ts';
import { sentenceLine } from '../web/src/live/sentences/captionLine.ts';
import { SentencePipeline, type PipelineOutput } from '../web/src/live/sentences/pipeline.ts';
import { SessionMachine } from '../web/src/live/session/sessionMachine.ts';
import { FakeAudio } from '../web/src/live/session/testing/fakes.ts';
import { createCaptionsStore, type CaptionsStore } from '../web/src/state/stores/captions.ts';

const AUDIO_SECONDS = 300;
const FRAMES_PER_SECOND = 50;
const WARMUP_ROUNDS = 2;
const ROUNDS = 7;

class BenchConnection implements AsrConnection {
  sentAt = 0;
  sentFrames = 0;
  private listeners: RecognitionListener[] = [];
  send(): void {
    this.sentAt = performance.now();
    this.sentFrames += 1;
  }
  finalize(): void {}
  close(): Promise<void> {
    return Promise.resolve();
  }
  on(listener: RecognitionListener) {
    this.listeners.push(listener);
    return () => undefined;
  }
  received = () => this.sentFrames;
  emit(event: RecognitionEvent): void {
    for (const listener of this.listeners) listener(event);
  }
}

/** Audio with speech and pauses, as 20 ms frames. */
function lectureAudio(seconds: number): Int16Array[] {
  const frames: Int16Array[] = [];
  for (let n = 0; n < seconds * FRAMES_PER_SECOND; n += 1) {
    const amplitude = n % 250 < 180 ? 6000 : 40;
    frames.push(Int16Array.from({ length: 320 }, (_, i) => Math.round(amplitude * Math.sin((2 * Math.PI * 220 * (n * 320 + i)) / 16000))));
  }
  return frames;
}

function apply(captions: CaptionsStore, outputs: readonly PipelineOutput[]): void {
  for (const output of outputs) {
    if (output.type === 'live') captions.getState().setLive(output.text, output.wallMs);
    else if (output.type === 'sentence') captions.getState().commit(sentenceLine(output, false));
  }
}

interface Round {
  readonly ms: number;
  readonly sendLatencies: number[];
  readonly captionLatencies: number[];
  readonly lines: number;
}

async function liveRound(frames: readonly Int16Array[]): Promise<Round> {
  const clock = new ManualClock();
  const audio = new FakeAudio();
  const connection = new BenchConnection();
  const machine = new SessionMachine({
    audio,
    provider: { connect: () => Promise.resolve(connection) },
    auth: () => Promise.resolve({ kind: 'apiKey', key: 'bench' }),
    options: { language: 'en', sampleRate: 16000, speakers: false },
    clock,
    log: () => undefined,
    config: { autoPauseSilenceMs: null },
  });
  const captions = createCaptionsStore();
  const pipeline = new SentencePipeline({ newId: () => crypto.randomUUID(), wallNow: () => Date.now() });
  pipeline.begin();
  machine.subscribe((event) => apply(captions, pipeline.onSessionEvent(event)));
  audio.onFrame((_samples, startMs) => apply(captions, pipeline.onFrame(startMs)));
  await machine.start({ source: 'mic' });
  if (machine.state !== 'live') throw new Error('the machine did not go live');

  const sendLatencies: number[] = [];
  const captionLatencies: number[] = [];
  let finalAt = 0;
  let committed = 0;
  captions.subscribe((state) => {
    if (state.lines.length === committed) return;
    committed = state.lines.length;
    if (finalAt > 0) captionLatencies.push(performance.now() - finalAt);
  });
  let words = 0;
  const start = performance.now();
  for (let n = 0; n < frames.length; n += 1) {
    const arrived = performance.now();
    audio.frame(frames[n]!, n * 20);
    sendLatencies.push(connection.sentAt - arrived);
    clock.advance(20);
    const tMs = n * 20;
    if (n % 5 === 4) connection.emit({ type: 'partial', text: `word${words} and more`, startMs: tMs - 300, endMs: tMs });
    if (n % 20 === 19) {
      words += 1;
      const text = words % 10 === 0 ? `word${words}.` : `word${words}`;
      finalAt = performance.now();
      connection.emit({ type: 'final', text, startMs: tMs - 380, endMs: tMs, words: [{ text, startMs: tMs - 380, endMs: tMs }] });
      finalAt = 0;
      if (words % 10 === 0) connection.emit({ type: 'endpoint', tMs });
    }
  }
  const ms = performance.now() - start;
  await machine.stop();
  return { ms, sendLatencies, captionLatencies, lines: captions.getState().lines.length };
}

function levelRound(frames: readonly Int16Array[]): number {
  const start = performance.now();
  let total = 0;
  for (const frame of frames) {
    let sum = 0;
    for (const sample of frame) sum += sample * sample;
    total += Math.sqrt(sum / frame.length);
  }
  const ms = performance.now() - start;
  if (total === 0) throw new Error('silent audio');
  return ms;
}

const median = (values: readonly number[]): number => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const percentile = (values: readonly number[], p: number): number => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))]!;

async function main(): Promise<void> {
  const frames = lectureAudio(AUDIO_SECONDS);
  const ratios: number[] = [];
  const liveMs: number[] = [];
  let last: Round | null = null;
  for (let round = 0; round < WARMUP_ROUNDS + ROUNDS; round += 1) {
    const levelFirst = round % 2 === 0;
    const before = levelFirst ? levelRound(frames) : 0;
    const live = await liveRound(frames);
    const level = levelFirst ? before : levelRound(frames);
    if (round < WARMUP_ROUNDS) continue;
    ratios.push(live.ms / level);
    liveMs.push(live.ms);
    last = live;
  }
  const msPerAudioSecond = median(liveMs) / AUDIO_SECONDS;
  const us = (ms: number) => `${(ms * 1000).toFixed(1)} µs`;
  console.log(
    `machine+pipeline ${AUDIO_SECONDS} s of audio, ${last!.lines} lines: ${us(msPerAudioSecond)} per second of audio = ` +
      `${(msPerAudioSecond / 10).toFixed(3)} % of a core (goal < 1 %), ratio_vs_level_pass ${median(ratios).toFixed(1)}`,
  );
  console.log(`frame arrival -> send     p50 ${us(percentile(last!.sendLatencies, 0.5))}  p95 ${us(percentile(last!.sendLatencies, 0.95))} (goal p95 <= 5 ms)`);
  console.log(`final -> caption line     p50 ${us(percentile(last!.captionLatencies, 0.5))}  p95 ${us(percentile(last!.captionLatencies, 0.95))} (goal p95 <= 5 ms)`);
}

main().catch((failure: unknown) => {
  console.error(failure);
  process.exitCode = 1;
});
