#!/usr/bin/env node
// Times onnxruntime (one thread) on the voice detector's windows of a 16 kHz
// s16le file: session.run per window, after a warm-up pass. Prints JSON with
// the median microseconds per window, for the host's benchmark to compare.
//
// Usage: node tools/vad/bench_onnxruntime.mjs <audio.s16> [rounds]

import { WindowRunner, createSession, readPcm16, windowInputs } from './silero_windows.mjs';

async function timeRound(runner, inputs, samples) {
  runner.reset();
  for (const x of inputs) {
    const feeds = runner.feeds(x);
    const start = process.hrtime.bigint();
    const out = await runner.session.run(feeds);
    samples.push(Number(process.hrtime.bigint() - start) / 1000);
    runner.accept(out);
  }
}

async function main(argv) {
  if (argv.length < 1 || argv.length > 2) {
    console.error('usage: bench_onnxruntime.mjs <audio.s16> [rounds]');
    process.exit(2);
  }
  const rounds = Number(argv[1] ?? 20);
  const inputs = windowInputs(readPcm16(argv[0]));
  const session = await createSession({
    intraOpNumThreads: 1,
    interOpNumThreads: 1,
    executionMode: 'sequential',
  });
  const runner = new WindowRunner(session);
  await timeRound(runner, inputs, []);  // warm-up: first runs allocate and plan
  const samples = [];
  for (let r = 0; r < rounds; r += 1) await timeRound(runner, inputs, samples);
  samples.sort((a, b) => a - b);
  const median = samples[Math.floor(samples.length / 2)];
  console.log(JSON.stringify({ windows: inputs.length, rounds, median_us: median }));
}

await main(process.argv.slice(2));
