// Test audio and waiting, shared by the tests on the real audio path.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

/** espeak-ng's speech over a faint noise that never repeats, so every captured frame is unique. */
export function speechWithNoise(dir: string, text: string, totalSeconds: number): string {
  const speech = join(dir, 'speech.wav');
  const spoken = spawnSync('espeak-ng', ['-s', '150', '-w', speech, text]);
  assert.equal(spoken.status, 0, spoken.stderr.toString());
  const wav = readFileSync(speech);
  const rate = wav.readUInt32LE(24);
  const dataAt = wav.indexOf('data', 12) + 8;
  const samples = new Int16Array(wav.buffer.slice(wav.byteOffset + dataAt, wav.byteOffset + wav.length - ((wav.length - dataAt) % 2)));
  const out = Buffer.alloc(44 + rate * totalSeconds * 2);
  out.write('RIFF', 0);
  out.writeUInt32LE(out.length - 8, 4);
  out.write('WAVEfmt ', 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36);
  out.writeUInt32LE(rate * totalSeconds * 2, 40);
  const lead = rate;
  for (let i = 0; i < rate * totalSeconds; i += 1) {
    const voice = i >= lead && i - lead < samples.length ? samples[i - lead]! : 0;
    const noise = Math.round((Math.random() - 0.5) * 400);
    out.writeInt16LE(Math.max(-32768, Math.min(32767, voice + noise)), 44 + i * 2);
  }
  const file = join(dir, 'lecture.wav');
  writeFileSync(file, out);
  return file;
}

/** Polls `check` until it holds. */
export async function until(what: string, check: () => boolean | Promise<boolean>, timeoutMs = 20_000): Promise<void> {
  const deadline = performance.now() + timeoutMs;
  while (!(await check())) {
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
