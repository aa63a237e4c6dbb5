#!/usr/bin/env node
// Runs the Silero VAD v5 model with onnxruntime over a 16 kHz mono s16le file,
// window by window exactly as the host's detector frames it, and writes the
// probabilities the host's own forward pass must reproduce.
//
// Usage: node tools/vad/make_reference.mjs <audio.s16> <out.json>

import { writeFileSync } from 'node:fs';

import { WindowRunner, createSession, readPcm16, windowInputs } from './silero_windows.mjs';

async function main(argv) {
  if (argv.length !== 2) {
    console.error('usage: make_reference.mjs <audio.s16> <out.json>');
    process.exit(2);
  }
  const [audioPath, outPath] = argv;
  const runner = new WindowRunner(await createSession({ intraOpNumThreads: 1 }));
  const windows = [];
  for (const x of windowInputs(readPcm16(audioPath))) windows.push(await runner.run(x));
  writeFileSync(outPath, `${JSON.stringify({ windows })}\n`);
  console.log(`${windows.length} windows written to ${outPath}`);
}

await main(process.argv.slice(2));
