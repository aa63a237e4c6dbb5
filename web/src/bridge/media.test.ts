import { describe, expect, it } from 'vitest';
import { createMediaGroup, STAGE_CHUNK_BYTES } from './media';
import { bytes, fakeHost, refuse, settle } from './testing/fakeHost';

const MiB = 1024 * 1024;

describe('media.stage', () => {
  it.each([
    { size: 0, offsets: ['0'], lengths: [0], progress: [1] },
    { size: 5, offsets: ['0'], lengths: [5], progress: [1] },
    { size: STAGE_CHUNK_BYTES, offsets: ['0'], lengths: [STAGE_CHUNK_BYTES], progress: [1] },
    {
      size: 2 * STAGE_CHUNK_BYTES + MiB,
      offsets: ['0', String(STAGE_CHUNK_BYTES), String(2 * STAGE_CHUNK_BYTES)],
      lengths: [STAGE_CHUNK_BYTES, STAGE_CHUNK_BYTES, MiB],
      progress: [8 / 17, 16 / 17, 1],
    },
  ])('sends $size bytes in 8 MiB chunks', async ({ size, offsets, lengths, progress }) => {
    const host = fakeHost();
    const reported: number[] = [];
    await createMediaGroup(host).stage('m1', 'a.mp4', new Blob([new Uint8Array(size)]), {
      onProgress: (fraction) => reported.push(fraction),
    });
    expect(host.rawCalls.map((call) => call.request.headers?.['x-vorn-offset'])).toEqual(offsets);
    expect(host.rawCalls.map((call) => (call.request.body as Blob).size)).toEqual(lengths);
    expect(reported).toEqual(progress.map((value) => expect.closeTo(value, 10) as unknown));
  });

  it('stops before the next chunk once aborted', async () => {
    const host = fakeHost();
    const abort = new AbortController();
    host.answer('media_stage', () => abort.abort());
    const staging = createMediaGroup(host).stage('m1', 'a.mp4', new Blob([new Uint8Array(STAGE_CHUNK_BYTES + 1)]), {
      signal: abort.signal,
    });
    await expect(staging).rejects.toThrow(/^media\.cancelled$/);
    expect(host.rawCalls).toHaveLength(1);
  });

  it('sends nothing when aborted before it began', async () => {
    const host = fakeHost();
    const staging = createMediaGroup(host).stage('m1', 'a', new Blob([]), { signal: AbortSignal.abort() });
    await expect(staging).rejects.toThrow('media.cancelled');
    expect(host.rawCalls).toEqual([]);
  });

  it('passes a host refusal on as it is', async () => {
    const host = fakeHost({ media_stage: () => refuse('media.too_large') });
    await expect(createMediaGroup(host).stage('m1', 'a', new Blob([new Uint8Array(1)]))).rejects.toThrow(/^media\.too_large$/);
  });
});

describe('media.pcm', () => {
  it.each([
    [1000.4, 2000.2, 1000, 2001],
    [-5, -1, 0, 0],
    [-0.5, 0.5, 0, 1],
    [20, 20, 20, 20],
  ])('asks for %f..%f as %i..%i', async (fromMs, toMs, from, to) => {
    const host = fakeHost({ media_pcm: () => bytes(5) });
    const samples = await createMediaGroup(host).pcm('m1', fromMs, toMs);
    expect(host.calls[0]!.args).toEqual({ id: 'm1', fromMs: from, toMs: to });
    expect(samples).toHaveLength(2);
  });
});

describe('media.decode', () => {
  it('passes progress on as a fraction and frees the channel at the end', async () => {
    const host = fakeHost();
    const reported: number[] = [];
    host.answer('media_decode', () => {
      for (const thousandths of [0, 250, 'x', 1000, 1200, -3]) host.channels[0]!.push(thousandths);
      return { durationMs: 5 };
    });
    await expect(createMediaGroup(host).decode('m1', '/v', 'c/l', (f) => reported.push(f))).resolves.toEqual({ durationMs: 5 });
    await settle();
    expect(reported).toEqual([0, 0.25, 1, 1, 0]);
    expect(host.channels[0]!.closed).toBe(true);
  });
});
