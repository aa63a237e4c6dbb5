// Test audio and waiting, shared by the tests on the real audio path.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { encodeWav } from '../web/src/asr/wav.ts';

/** Real read English speech (LibriVox), 16 kHz mono 16-bit, from Debian's pocketsphinx-testdata. */
export const LIBRIVOX_DIR = '/usr/share/pocketsphinx/test/data/librivox';

interface Pcm {
  readonly rate: number;
  readonly samples: Int16Array;
}

function readWav(file: string): Pcm {
  const wav = readFileSync(file);
  const rate = wav.readUInt32LE(24);
  const dataAt = wav.indexOf('data', 12) + 8;
  const end = wav.length - ((wav.length - dataAt) % 2);
  return { rate, samples: new Int16Array(wav.buffer.slice(wav.byteOffset + dataAt, wav.byteOffset + end)) };
}

/** `parts` one after another, a second of faint noise that never repeats before each, so every captured frame is unique. */
function writeLecture(file: string, rate: number, parts: readonly Int16Array[], totalSeconds: number): string {
  const total = rate * totalSeconds;
  const voice = new Int16Array(total);
  let at = 0;
  for (const part of parts) {
    at += rate;
    voice.set(part.subarray(0, Math.max(0, total - at)), Math.min(at, total));
    at += part.length;
  }
  const mixed = voice.map((sample) => Math.max(-32768, Math.min(32767, sample + Math.round((Math.random() - 0.5) * 400))));
  writeFileSync(file, encodeWav(mixed, rate));
  return file;
}

/** espeak-ng's speech of `text` over faint noise, `totalSeconds` long. */
export function speechWithNoise(dir: string, text: string, totalSeconds: number): string {
  const speech = join(dir, 'speech.wav');
  const spoken = spawnSync('espeak-ng', ['-s', '150', '-w', speech, text]);
  assert.equal(spoken.status, 0, spoken.stderr.toString());
  const { rate, samples } = readWav(speech);
  return writeLecture(join(dir, 'lecture.wav'), rate, [samples], totalSeconds);
}

/** The LibriVox readings one after another, a pause before each, over faint noise. */
export function readSpeech(dir: string, totalSeconds: number): string {
  const clips = readdirSync(LIBRIVOX_DIR)
    .filter((name) => name.endsWith('.wav'))
    .sort()
    .map((name) => readWav(join(LIBRIVOX_DIR, name)));
  return writeLecture(join(dir, 'read.wav'), clips[0]!.rate, clips.map((clip) => clip.samples), totalSeconds);
}

/** Polls `check` until it holds. */
export async function until(what: string, check: () => boolean | Promise<boolean>, timeoutMs = 20_000): Promise<void> {
  const deadline = performance.now() + timeoutMs;
  while (!(await check())) {
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
