// The recognition adapters' own cost: a stream of provider messages shaped like
// a lecture's goes through each adapter (socket layer, parse, field checks,
// assembly, events) against only JSON.parse of the same messages; and the paced
// sender's and the segmenter's cost per second of audio. Prints ratios measured
// in this one run; builds nothing.
//   node --import tsx bench/asr_bench.ts
//
// Both sides of a ratio run in every round, alternating which goes first, and the
// ratio is the median of the rounds' ratios: on a small machine shared with
// compilers a slow moment then hits both sides of one round alike.
import type { AsrConnection, ProviderAdapter } from '../web/src/asr/adapter.ts';
import type { AsrEnvironment, WebSocketLike } from '../web/src/asr/environment.ts';
import { systemClock } from '../web/src/asr/environment.ts';
import { PacedSender } from '../web/src/asr/pacedSender.ts';
import { createDeepgramAdapter } from '../web/src/asr/providers/deepgram/deepgramAdapter.ts';
import { createSonioxAdapter } from '../web/src/asr/providers/soniox/sonioxAdapter.ts';
import { SpeechSegmenter } from '../web/src/asr/segmenter.ts';
import { ManualClock } from '../web/src/asr/testing/manualClock.ts';
import { deepgramStream, sonioxStream } from './asr_streams.ts';

const STREAM_SECONDS = 1800;
const AUDIO_SECONDS = 600;
const WARMUP_ROUNDS = 3;
const ROUNDS = 15;
const FRAMES_PER_SECOND = 50;

/** A socket that opens at once and lets the bench hand messages to the adapter directly. */
class InjectedSocket implements WebSocketLike {
  binaryType = 'arraybuffer';
  readyState = 0;
  private readonly listeners = new Map<string, Array<(event: never) => void>>();

  constructor() {
    queueMicrotask(() => {
      this.readyState = 1;
      this.fire('open', {});
    });
  }

  addEventListener(type: string, listener: (event: never) => void): void {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }

  send(): void {}

  close(): void {
    this.readyState = 3;
  }

  deliver(data: string): void {
    this.fire('message', { data });
  }

  private fire(type: string, event: unknown): void {
    for (const listener of this.listeners.get(type) ?? []) listener(event as never);
  }
}

type CreateAdapter = (env: AsrEnvironment) => ProviderAdapter;

interface OpenAdapter {
  readonly socket: InjectedSocket;
  readonly connection: AsrConnection;
  readonly counts: { events: number; errors: number };
}

async function openAdapter(create: CreateAdapter): Promise<OpenAdapter> {
  let socket: InjectedSocket | null = null;
  const env: AsrEnvironment = {
    pageSocket: () => (socket = new InjectedSocket()),
    fetch: () => Promise.reject(new Error('the bench makes no requests')),
    clock: systemClock,
    endpoints: () => ({}),
    randomBytes: (length) => new Uint8Array(length),
  };
  const connection = await create(env).connect({ kind: 'apiKey', key: 'bench' }, { language: 'en', sampleRate: 16000, speakers: true });
  const counts = { events: 0, errors: 0 };
  connection.on((event) => {
    counts.events += 1;
    if (event.type === 'error') counts.errors += 1;
  });
  if (socket === null) throw new Error('the adapter opened no socket');
  return { socket, connection, counts };
}

/** Milliseconds the adapter takes for the whole stream, and the events it gave. */
async function adapterRound(create: CreateAdapter, messages: readonly string[]): Promise<{ ms: number; events: number }> {
  const { socket, connection, counts } = await openAdapter(create);
  const start = performance.now();
  for (const message of messages) socket.deliver(message);
  const ms = performance.now() - start;
  // A stream the adapter refused part of would make a flattering ratio.
  if (connection.received?.() !== messages.length || counts.errors > 0) throw new Error('the adapter did not read every message');
  return { ms, events: counts.events };
}

function parseRound(messages: readonly string[]): number {
  const start = performance.now();
  let fields = 0;
  for (const message of messages) fields += Object.keys(JSON.parse(message) as object).length;
  const ms = performance.now() - start;
  if (fields === 0) throw new Error('nothing parsed');
  return ms;
}

const median = (values: readonly number[]): number => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function compareAdapter(name: string, create: CreateAdapter, messages: readonly string[]): Promise<void> {
  const adapterMs: number[] = [];
  const parseMs: number[] = [];
  const ratios: number[] = [];
  let events = 0;
  for (let round = 0; round < WARMUP_ROUNDS + ROUNDS; round += 1) {
    const parseFirst = round % 2 === 0;
    const before = parseFirst ? parseRound(messages) : 0;
    const run = await adapterRound(create, messages);
    const parse = parseFirst ? before : parseRound(messages);
    if (round < WARMUP_ROUNDS) continue;
    adapterMs.push(run.ms);
    parseMs.push(parse);
    ratios.push(run.ms / parse);
    events = run.events;
  }
  console.log(
    `${name.padEnd(13)} ${messages.length} messages, ${events} events: adapter ${median(adapterMs).toFixed(1)} ms, ` +
      `JSON.parse alone ${median(parseMs).toFixed(1)} ms, ratio_vs_parse ${median(ratios).toFixed(2)} (goal <= 2)`,
  );
}

/** Audio with speech and pauses, as 20 ms frames. */
function lectureAudio(seconds: number): Int16Array[] {
  const frames: Int16Array[] = [];
  for (let n = 0; n < seconds * FRAMES_PER_SECOND; n += 1) {
    const speaking = n % 250 < 180; // 3.6 s of speech, then 1.4 s of pause
    const amplitude = speaking ? 6000 : 40;
    frames.push(Int16Array.from({ length: 320 }, (_, i) => Math.round(amplitude * Math.sin((2 * Math.PI * 220 * (n * 320 + i)) / 16000))));
  }
  return frames;
}

function perAudioSecond(name: string, frames: readonly Int16Array[], run: (frames: readonly Int16Array[]) => void): void {
  const times: number[] = [];
  for (let round = 0; round < WARMUP_ROUNDS + ROUNDS; round += 1) {
    const start = performance.now();
    run(frames);
    if (round >= WARMUP_ROUNDS) times.push(performance.now() - start);
  }
  const msPerSecond = median(times) / (frames.length / FRAMES_PER_SECOND);
  console.log(`${name.padEnd(13)} ${(msPerSecond * 1000).toFixed(1)} µs per second of audio, ratio_vs_goal ${msPerSecond.toFixed(3)} (goal < 1 ms per second)`);
}

function segment(frames: readonly Int16Array[]): void {
  const segmenter = new SpeechSegmenter();
  let segments = 0;
  for (const frame of frames) {
    for (const event of segmenter.push(frame)) if (event.kind === 'start') segments += 1;
  }
  if (segments === 0) throw new Error('the segmenter found no speech');
}

/** Pushes the audio as the feed does, one frame per 20 ms of (fake) time, then lets the queue drain. */
function pace(frames: readonly Int16Array[]): void {
  const clock = new ManualClock();
  let sent = 0;
  const paced = new PacedSender({ sampleRate: 16000, chunkMs: 200, speedUp: 2, clock, sendChunk: (chunk) => (sent += chunk.length) });
  for (const frame of frames) {
    paced.push(frame);
    clock.advance(20);
  }
  void paced.drain(10_000);
  clock.advance(10_000);
  if (sent !== frames.length * 320) throw new Error('the paced sender lost audio');
}

async function main(): Promise<void> {
  await compareAdapter('soniox', createSonioxAdapter, sonioxStream(STREAM_SECONDS));
  await compareAdapter('deepgram', createDeepgramAdapter, deepgramStream(STREAM_SECONDS));
  const audio = lectureAudio(AUDIO_SECONDS);
  perAudioSecond('segmenter', audio, segment);
  perAudioSecond('paced sender', audio, pace);
}

main().catch((failure: unknown) => {
  console.error(failure);
  process.exitCode = 1;
});
