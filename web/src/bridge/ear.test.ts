import { describe, expect, it } from 'vitest';
import { createEarGroup } from './ear';
import { decodeAudioBlock, encodeAudioBlock, pcmSamples } from './pcm';
import { fakeHost } from './testing/fakeHost';

const AUDIO = { sampleRate: 22050, samples: new Int16Array([0, 1, -1, 32767, -32768]) };

describe('audio blocks', () => {
  it('round-trips the sample rate and samples', () => {
    const decoded = decodeAudioBlock(encodeAudioBlock(AUDIO));
    expect(decoded.sampleRate).toBe(22050);
    expect([...decoded.samples]).toEqual([...AUDIO.samples]);
  });

  it.each([
    [[], 'ear.bad_audio'],
    [[0x80, 0x3e, 0], 'ear.bad_audio'],
  ])('refuses a block of %j', (block, code) => {
    expect(() => decodeAudioBlock(new Uint8Array(block).buffer)).toThrow(code);
  });

  it.each([
    [[0x80, 0x3e, 0, 0], 16000, []],
    [[0x80, 0x3e, 0, 0, 0x01], 16000, []],
    [[0x44, 0xac, 0, 0, 0x02, 0x00, 0xfe], 44100, [2]],
  ])('reads %j as rate %i with samples %j', (block, rate, samples) => {
    const decoded = decodeAudioBlock(new Uint8Array(block).buffer);
    expect(decoded.sampleRate).toBe(rate);
    expect([...decoded.samples]).toEqual(samples);
  });

  it('drops an odd trailing byte of raw PCM', () => {
    expect([...pcmSamples(new Uint8Array([0xff, 0x7f, 0x09]).buffer)]).toEqual([32767]);
  });
});

describe('ear', () => {
  it('plays in the current epoch; a stop moves the epoch on before telling the host', async () => {
    const host = fakeHost();
    const ear = createEarGroup(host);
    await ear.play(AUDIO, { volume: 0.5 });
    await ear.stop();
    await ear.play(AUDIO, { volume: 0.5 });
    await ear.stop();
    expect(host.rawCalls.map((call) => call.request.headers?.['x-ear-epoch'])).toEqual(['0', '1']);
    expect(host.calls.map((call) => call.args)).toEqual([{ epoch: 1 }, { epoch: 2 }]);
  });

  it('sends the audio block as the body of play and put', async () => {
    const host = fakeHost();
    const ear = createEarGroup(host);
    await ear.play(AUDIO, { volume: 1 });
    await ear.put('k', AUDIO);
    for (const call of host.rawCalls) {
      const sent = decodeAudioBlock(call.request.body as ArrayBuffer);
      expect(sent.sampleRate).toBe(AUDIO.sampleRate);
      expect([...sent.samples]).toEqual([...AUDIO.samples]);
    }
  });

  it.each([
    [0, null],
    [3, null],
  ])('a cache answer of %i bytes means not cached', async (size, expected) => {
    const host = fakeHost({ ear_cache_get: () => new ArrayBuffer(size) });
    await expect(createEarGroup(host).get('k')).resolves.toBe(expected);
  });

  it('gives cached audio decoded', async () => {
    const host = fakeHost({ ear_cache_get: () => encodeAudioBlock(AUDIO) });
    const cached = await createEarGroup(host).get('k');
    expect(cached?.sampleRate).toBe(22050);
  });

  it('fails synthesis that returns no sample rate with "ear.bad_audio"', async () => {
    const host = fakeHost({ ear_synthesize: () => new ArrayBuffer(2) });
    await expect(createEarGroup(host).synthesize('x', null, 1)).rejects.toThrow(/^ear\.bad_audio$/);
  });
});
