import { existsSync, readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { hostExecutable, startHost, type RunningHost } from '../../../../../e2e/host.js';
import { localRecognizerRoute } from '../../../bridge/localRecognizer';
import type { ConnectOptions, ContextReport } from '../../adapter';
import { collect } from '../../testing/collect';
import { nodeEnvironment } from '../../testing/nodeEnvironment';
import { createLocalAdapter } from './localAdapter';

// The adapter against the real host's recogniser, fed with a recording of
// Debian's pocketsphinx-testdata.

const RECORDING = '/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav';
const OPTIONS: ConnectOptions = { language: 'en', sampleRate: 16000, speakers: false };
const NO_KEY = { kind: 'apiKey', key: '' } as const;
const runnable = existsSync(hostExecutable()) && existsSync(RECORDING);

function wavSamples(path: string): Int16Array {
  const bytes = readFileSync(path);
  for (let at = 12; at + 8 <= bytes.length; ) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') {
      const data = bytes.subarray(at + 8, at + 8 + size);
      return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length));
    }
    at += 8 + size + (size % 2);
  }
  throw new Error(`no audio in ${path}`);
}

function adapterFor(host: RunningHost) {
  return createLocalAdapter({ ...nodeEnvironment(), localRecognizer: localRecognizerRoute(`127.0.0.1:${host.port}`, host.token) });
}

describe.skipIf(!runnable)('local: the host recogniser', () => {
  let host: RunningHost;

  beforeAll(async () => {
    host = await startHost();
  });

  afterAll(async () => {
    await host.stop();
  });

  it('streams a recording and hears it, with word times, key terms and a finalise', async () => {
    const reports: ContextReport[] = [];
    const connection = await adapterFor(host).connect(NO_KEY, { ...OPTIONS, keyterms: ['young man', 'zxqv term'], onContext: (report) => reports.push(report) });
    const seen = collect(connection);
    const audio = wavSamples(RECORDING);
    for (let at = 0; at < audio.length; at += 320) connection.send(audio.slice(at, at + 320));
    connection.finalize();
    await expect.poll(() => seen.of('finalized').length, { timeout: 30_000 }).toBe(1);
    const finals = seen.of('final');
    expect(finals.map((final) => final.text).join(' ')).toContain('young man');
    const words = finals.flatMap((final) => final.words ?? []);
    expect(words.length).toBeGreaterThan(3);
    words.forEach((word, i) => {
      expect(word.endMs).toBeGreaterThanOrEqual(word.startMs);
      expect(word.endMs).toBeLessThanOrEqual((audio.length / 16000) * 1000);
      if (i > 0) expect(word.startMs).toBeGreaterThanOrEqual(words[i - 1]!.endMs);
    });
    expect(seen.of('partial').length).toBeGreaterThan(0);
    expect(reports).toEqual([expect.objectContaining({ provider: 'local', termsOffered: 2, termsSent: 1 })]);
    await connection.close();
    expect(seen.of('error')).toEqual([]);
    expect(seen.of('closed')).toEqual([]);
  }, 60_000);

  it('probes the host, and tells a missing route plainly', async () => {
    await expect(adapterFor(host).probe!(NO_KEY, {})).resolves.toEqual({ ok: true });
    const unrouted = createLocalAdapter(nodeEnvironment());
    await expect(unrouted.connect(NO_KEY, OPTIONS)).rejects.toMatchObject({ code: 'unsupported' });
  }, 30_000);

  it('declares what it can do', () => {
    expect(adapterFor(host).capabilities()).toMatchObject({
      streaming: true,
      builtInTranslation: false,
      ephemeralToken: false,
      partials: true,
      endpointing: true,
      speakerDiarization: false,
      languages: ['en'],
    });
  });
});

describe.skipIf(!runnable)('local: a host without its model', () => {
  let host: RunningHost;
  const missing = '/nonexistent/vorn-speech-model';

  beforeAll(async () => {
    const before = process.env['VORN_SPEECH_MODEL'];
    process.env['VORN_SPEECH_MODEL'] = missing;
    try {
      host = await startHost();
    } finally {
      if (before === undefined) delete process.env['VORN_SPEECH_MODEL'];
      else process.env['VORN_SPEECH_MODEL'] = before;
    }
  });

  afterAll(async () => {
    await host.stop();
  });

  it('fails the connection and the probe with "unsupported", naming the missing folder', async () => {
    const connection = await adapterFor(host).connect(NO_KEY, OPTIONS);
    const seen = collect(connection);
    const error = await seen.next('error');
    expect(error).toEqual({ type: 'error', code: 'unsupported', retryable: false, message: `unsupported: recognition.model_missing: ${missing}` });
    const probe = await adapterFor(host).probe!(NO_KEY, {});
    expect(probe.ok).toBe(false);
    if (!probe.ok) expect(probe.error.message).toBe(`unsupported: recognition.model_missing: ${missing}`);
  }, 30_000);
});
