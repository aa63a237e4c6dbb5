import { describe, expect, it } from 'vitest';
import { CHANNEL_LOST, createAudioGroup, type AudioOptions } from './audio';
import { bytes, deferred, fakeHost, refuse, settle, type FakeChannel } from './testing/fakeHost';

function audioWith(options: AudioOptions = {}) {
  const host = fakeHost();
  const audio = createAudioGroup(host, options);
  const frames: Array<[number, number]> = [];
  const samples: Int16Array[] = [];
  const errors: string[] = [];
  const levels: Array<number | null> = [];
  const speech: unknown[] = [];
  audio.onFrame((frame, startMs) => {
    frames.push([frame.length, startMs]);
    samples.push(frame);
  });
  audio.onError((code) => errors.push(code));
  audio.onLevel((level) => levels.push(level));
  audio.onSpeech((change) => speech.push(change));
  return { host, audio, frames, samples, errors, levels, speech };
}

/** The four capture channels of the n-th start, in argument order. */
function captureChannels(channels: FakeChannel[], start = 0) {
  const [frames, levels, errors, speech] = channels.slice(start * 4, start * 4 + 4);
  if (!frames || !levels || !errors || !speech) throw new Error('no capture channels');
  return { frames, levels, errors, speech };
}

describe('frame stamping', () => {
  it.each([
    { name: 'whole frames', sizes: [640, 640, 640], expected: [[320, 0], [320, 20], [320, 40]] },
    { name: 'an odd frame in between', sizes: [640, 641, 640], expected: [[320, 0], [320, 20]] },
    { name: 'odd frames first', sizes: [1, 3, 640, 640], expected: [[320, 0], [320, 20]] },
    { name: 'short but even frames', sizes: [2, 0, 640], expected: [[1, 0], [0, 20], [320, 40]] },
  ])('$name', async ({ sizes, expected }) => {
    const { host, audio, frames } = audioWith();
    await audio.start({ source: 'mic' });
    const { frames: channel } = captureChannels(host.channels);
    for (const size of sizes) channel.push(bytes(size));
    expect(frames).toEqual(expected);
  });

  it('reads little-endian samples and drops non-binary frame messages without counting', async () => {
    const { host, audio, frames, samples } = audioWith();
    await audio.start({ source: 'mic' });
    const { frames: channel } = captureChannels(host.channels);
    channel.push('not a frame');
    channel.push(new Uint8Array([0x01, 0x00, 0xff, 0xff, 0x00, 0x80]).buffer);
    expect(frames).toEqual([[3, 0]]);
    expect([...samples[0]!]).toEqual([1, -1, -32768]);
  });

  it('counts again from 0 on every start', async () => {
    const { host, audio, frames } = audioWith();
    await audio.start({ source: 'mic' });
    captureChannels(host.channels, 0).frames.push(bytes(640));
    captureChannels(host.channels, 0).frames.push(bytes(640));
    await audio.start({ source: 'mic' });
    captureChannels(host.channels, 1).frames.push(bytes(640));
    expect(frames.map(([, ms]) => ms)).toEqual([0, 20, 0]);
  });
});

describe('capture generations', () => {
  it('drops every message of a capture once it was stopped', async () => {
    const { host, audio, frames, errors, levels, speech } = audioWith();
    await audio.start({ source: 'mic' });
    const channels = captureChannels(host.channels);
    await audio.stop();
    channels.frames.handlers.onMessage(bytes(640));
    channels.levels.handlers.onMessage(0.5);
    channels.speech.handlers.onMessage({ speaking: true, tMs: 0 });
    channels.errors.handlers.onMessage('audio.device');
    expect({ frames, errors, levels, speech }).toEqual({ frames: [], errors: [], levels: [], speech: [] });
    expect(Object.values(channels).every((channel) => channel.closed)).toBe(true);
  });

  it('after an error delivers nothing more of that start, and only the first error', async () => {
    const { host, audio, frames, errors } = audioWith();
    await audio.start({ source: 'system' });
    const channels = captureChannels(host.channels);
    channels.frames.push(bytes(640));
    channels.errors.push('audio.device: no output device available');
    channels.frames.handlers.onMessage(bytes(640));
    channels.errors.handlers.onMessage('audio.device');
    expect(frames).toEqual([[320, 0]]);
    expect(errors).toEqual(['audio.device: no output device available']);
  });

  it('ignores the old start once a new one began', async () => {
    const { host, audio, frames } = audioWith();
    await audio.start({ source: 'mic' });
    const old = captureChannels(host.channels, 0);
    await audio.start({ source: 'system' });
    old.frames.handlers.onMessage(bytes(640));
    captureChannels(host.channels, 1).frames.push(bytes(640));
    expect(frames).toEqual([[320, 0]]);
  });

  it('reports a capture whose connection dropped as ended', async () => {
    const { host, audio, errors, frames } = audioWith();
    await audio.start({ source: 'mic' });
    const channels = captureChannels(host.channels);
    channels.frames.lose();
    channels.errors.lose();
    channels.levels.handlers.onMessage(0.2);
    expect(errors).toEqual([CHANNEL_LOST]);
    expect(frames).toEqual([]);
  });

  it('passes levels (null when not a number) and speech changes of the current start', async () => {
    const { host, audio, levels, speech } = audioWith();
    await audio.start({ source: 'mic' });
    const channels = captureChannels(host.channels);
    channels.levels.push(0.25);
    channels.levels.push(null);
    channels.speech.push({ speaking: true, tMs: 640 });
    channels.speech.push({ speaking: 'yes' });
    expect(levels).toEqual([0.25, null]);
    expect(speech).toEqual([{ speaking: true, tMs: 640 }]);
  });

  it('closes the channels of a start the host refused and passes the failure on', async () => {
    const { host, audio } = audioWith();
    host.answer('audio_start', () => refuse('audio.unsupported'));
    await expect(audio.start({ source: 'system', processId: 7 })).rejects.toThrow('audio.unsupported');
    expect(host.channels.every((channel) => channel.closed)).toBe(true);
  });
});

describe('start and stop reach the host in call order', () => {
  it('a stop waits for the start still on its way, so the host never starts after it stopped', async () => {
    const { host, audio } = audioWith();
    const answer = deferred();
    host.answer('audio_start', () => answer.promise);
    const starting = audio.start({ source: 'mic' });
    await settle();
    const stopping = audio.stop();
    await settle();
    expect(host.commands()).toEqual(['audio_start']);
    answer.resolve(null);
    await Promise.all([starting, stopping]);
    expect(host.commands()).toEqual(['audio_start', 'audio_stop']);
    expect(host.channels.every((channel) => channel.closed)).toBe(true);
  });

  it('a stop still goes out after the start before it was refused; that start, overtaken, ends quietly', async () => {
    const { host, audio } = audioWith();
    const answer = deferred();
    host.answer('audio_start', () => answer.promise);
    const starting = audio.start({ source: 'mic' });
    await settle();
    const stopping = audio.stop();
    answer.reject(new Error('audio.device'));
    await expect(starting).resolves.toBeUndefined();
    await stopping;
    expect(host.commands()).toEqual(['audio_start', 'audio_stop']);
  });

  it('a start waits for the stop before it, and a start overtaken by a stop meanwhile gives up', async () => {
    const { host, audio, frames } = audioWith();
    const stopped = deferred();
    host.answer('audio_stop', () => stopped.promise);
    await audio.start({ source: 'mic' });
    const stopping = audio.stop();
    const restarting = audio.start({ source: 'system' });
    const overtaken = audio.start({ source: 'mic' });
    const finalStop = audio.stop();
    await settle();
    expect(host.commands()).toEqual(['audio_start', 'audio_stop']);
    stopped.resolve(null);
    await Promise.all([stopping, restarting, overtaken, finalStop]);
    expect(host.commands()).toEqual(['audio_start', 'audio_stop', 'audio_stop']);
    host.channels.forEach((channel) => channel.handlers.onMessage(bytes(640)));
    expect(frames).toEqual([]);
  });

  it('a start after a stop captures again', async () => {
    const { host, audio, frames } = audioWith();
    await audio.start({ source: 'mic' });
    await audio.stop();
    await audio.start({ source: 'system' });
    expect(host.commands()).toEqual(['audio_start', 'audio_stop', 'audio_start']);
    captureChannels(host.channels, 1).frames.push(bytes(640));
    expect(frames).toEqual([[320, 0]]);
  });
});

describe('stops left by an earlier page load', () => {
  it('every start waits for them', async () => {
    const leftovers = deferred();
    const { host, audio } = audioWith({ leftoversStopped: leftovers.promise });
    const starting = audio.start({ source: 'mic' });
    await settle();
    expect(host.commands()).toEqual([]);
    leftovers.reject(new Error('audio.not_implemented'));
    await starting;
    expect(host.commands()).toEqual(['audio_start']);
  });

  it.each([
    { name: 'another start', then: 'start' as const, commands: ['audio_start'] },
    { name: 'a stop', then: 'stop' as const, commands: ['audio_stop'] },
  ])('a waiting start gives up silently when $name came meanwhile', async ({ then, commands }) => {
    const leftovers = deferred();
    const { host, audio } = audioWith({ leftoversStopped: leftovers.promise });
    const first = audio.start({ source: 'mic' });
    const second = then === 'start' ? audio.start({ source: 'system' }) : audio.stop();
    leftovers.resolve(undefined);
    await Promise.all([first, second]);
    expect(host.commands()).toEqual(commands);
    if (then === 'start') expect(host.calls[0]!.args['source']).toBe('system');
  });
});

describe('recording', () => {
  it('runs starts and stops one after another, past failures, after the leftover stop', async () => {
    const leftover = deferred();
    const host = fakeHost();
    const audio = createAudioGroup(host, { recordingLeftoversStopped: leftover.promise });
    const held = deferred();
    host.answer('lecture_audio_start', () => held.promise);

    const start = audio.recording.start('/v', 'c/l', 'opus');
    const stop = audio.recording.stop();
    await settle();
    expect(host.commands()).toEqual([]);

    leftover.resolve(undefined);
    await settle();
    expect(host.commands()).toEqual(['lecture_audio_start']);

    held.reject(new Error('lecture.create_failed: exists'));
    await expect(start).rejects.toThrow('lecture.create_failed: exists');
    await stop;
    expect(host.commands()).toEqual(['lecture_audio_start', 'lecture_audio_stop']);
  });

  it('reports recorder errors without ending the capture', async () => {
    const { host, audio, errors, frames } = audioWith();
    await audio.start({ source: 'mic' });
    await audio.recording.start('/v', 'c/l', 'opus');
    const recorderErrors = host.channels[4]!;
    recorderErrors.push('lecture.audio_failed');
    captureChannels(host.channels).frames.push(bytes(640));
    expect(errors).toEqual(['lecture.audio_failed']);
    expect(frames).toEqual([[320, 0]]);

    await audio.recording.stop();
    expect(recorderErrors.closed).toBe(true);
  });
});

describe('drainRing', () => {
  it.each([
    [0, 0],
    [1, 0],
    [640, 320],
    [641, 320],
  ])('%i bytes give %i samples', async (size, count) => {
    const host = fakeHost({ audio_drain_ring: () => bytes(size) });
    const samples = await createAudioGroup(host).drainRing(20);
    expect(samples).toHaveLength(count);
  });
});

describe('programs', () => {
  it('lists the programs the host reports, leaving out entries it cannot capture by', async () => {
    const host = fakeHost({
      audio_list_programs: () => [
        { id: 'process:4242', pid: 4242, name: 'Firefox', icon: 'firefox' },
        { id: 'process:7', pid: 7, name: 'paplay', icon: null },
        { id: 'process:x', pid: 'x', name: 'broken' },
        { id: 'process:8', pid: 8.5, name: 'half' },
        null,
      ],
    });
    const audio = createAudioGroup(host);
    expect(await audio.listPrograms()).toEqual([
      { pid: 4242, name: 'Firefox', icon: 'firefox' },
      { pid: 7, name: 'paplay', icon: null },
    ]);
    expect(host.calls.map((call) => call.command)).toContain('audio_list_programs');
  });
});
