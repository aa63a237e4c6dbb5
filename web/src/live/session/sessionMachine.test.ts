import { describe, expect, it } from 'vitest';
import { AsrError, networkError } from '../../asr/asrError';
import { flush, sessionHarness } from './testing/fakes';

const BACKFILL = { backfillMinMs: 10_000, bufferMs: 660_000 };
const OWN_KEY = { maxAttemptsPerWindow: null, slowRetryMs: 2000 };

type Harness = ReturnType<typeof sessionHarness>;

async function liveSession(options: Parameters<typeof sessionHarness>[0] = {}): Promise<Harness> {
  const h = sessionHarness(options);
  await h.start();
  await h.run(40);
  expect(h.machine.state).toBe('live');
  return h;
}

/** Frame numbers a connection received, without made-up silence. */
function heard(h: Harness, index: number): number[] {
  return h.provider.connections[index]!.sentFrameNumbers().filter((n) => n >= 0);
}

describe('session machine: start, pause while connecting', () => {
  it.each([
    { name: 'before any audio was buffered', bufferedMs: 0, gap: null },
    { name: 'after 1 s of buffered audio', bufferedMs: 1000, gap: { fromMs: 0, toMs: 1000 } },
  ])('a pause $name leaves no connection open', async ({ bufferedMs, gap }) => {
    const h = sessionHarness();
    h.provider.script.push('hang');
    void h.machine.start({ source: 'mic' });
    await flush();
    await h.run(bufferedMs);
    expect(h.machine.state).toBe('connecting');
    h.machine.pause();
    await h.run(100);
    expect(h.machine.state).toBe('paused');
    expect(h.provider.connections).toHaveLength(0);
    expect(h.of('gap').map(({ fromMs, toMs }) => ({ fromMs, toMs }))).toEqual(gap === null ? [] : [gap]);
  });

  it('a capture start that hangs fails with audio.timeout after 10 s', async () => {
    const h = sessionHarness();
    h.audio.startResult = new Promise(() => undefined);
    void h.machine.start({ source: 'mic' });
    await h.run(10_100);
    expect(h.machine.state).toBe('error');
    expect(h.of('error')).toMatchObject([{ code: 'audio.timeout', retryable: true }]);
    expect(h.logged('session.audio_start_timeout ms=10000')).toHaveLength(1);
  });

  it('logs every state change with its reason', async () => {
    const h = await liveSession();
    h.machine.pause();
    await h.run(20);
    expect(h.logged('session.state').map((entry) => entry.line)).toEqual([
      'session.state idle->connecting',
      'session.state connecting->live',
      'session.state live->paused manual',
    ]);
  });
});

describe('session machine: outages', () => {
  // The connection closes at 1 s; the provider refuses new connections until the outage ends.
  async function outage(config: Parameters<typeof sessionHarness>[0], outageMs: number) {
    const h = await liveSession({ config: { ...OWN_KEY, ...config?.config } });
    await h.run(960);
    const lostAtFrame = h.frameIndex;
    h.provider.fallback = networkError('refused');
    h.provider.last.emit({ type: 'closed', reason: 'code=1006' });
    await h.run(outageMs);
    h.provider.fallback = 'ok';
    expect(await h.runUntil(() => h.machine.state === 'live', 5000)).toBe(true);
    const adoptedAtFrame = h.frameIndex;
    await h.run(200);
    return { h, lostAtFrame, adoptedAtFrame };
  }

  it.each([
    { name: '30 s with backfill: handed over, not replayed', config: BACKFILL, outageMs: 30_000, backfill: true, replayed: false, plainGap: false },
    { name: '5 s with backfill: replayed', config: BACKFILL, outageMs: 5000, backfill: false, replayed: true, plainGap: false },
    { name: '30 s without a file path: dropped as a gap', config: { backfillMinMs: 10_000, backfillKeepsAudio: false }, outageMs: 30_000, backfill: false, replayed: false, plainGap: true },
    { name: '30 s with backfill off: replayed', config: {}, outageMs: 30_000, backfill: false, replayed: true, plainGap: false },
  ])('$name', async ({ config, outageMs, backfill, replayed, plainGap }) => {
    const { h, lostAtFrame, adoptedAtFrame } = await outage({ config }, outageMs);
    const second = heard(h, 1);
    const gaps = h.of('gap');
    if (replayed) {
      // Everything from the loss on, once and in order (no final confirmed any of the first connection's audio).
      expect(second[0]).toBeLessThanOrEqual(lostAtFrame);
      expect(second).toEqual(Array.from({ length: second.length }, (_, i) => second[0]! + i));
      expect(gaps).toEqual([]);
    } else {
      // Live audio from the adoption on, nothing older.
      expect(second[0]).toBe(adoptedAtFrame);
    }
    const withAudio = gaps.filter((gap) => gap.audio !== undefined);
    expect(withAudio).toHaveLength(backfill ? 1 : 0);
    if (backfill) {
      const gap = withAudio[0]!;
      expect(gap.audio!.length).toBe((gap.toMs - gap.fromMs) * 16);
      expect(gap.toMs - gap.fromMs).toBeGreaterThanOrEqual(outageMs);
      expect(h.logged('session.backfill ms=')).toHaveLength(1);
    }
    expect(gaps.filter((gap) => gap.audio === undefined)).toHaveLength(plainGap ? 1 : 0);
    if (plainGap) expect(h.logged('session.backlog_dropped')).toHaveLength(1);
  });

  it('an outage longer than the buffer: the evicted start is a plain gap, the rest is replayed', async () => {
    const { h, lostAtFrame } = await outage({ config: { bufferMs: 10_000 } }, 15_000);
    const gaps = h.of('gap');
    expect(gaps).toHaveLength(1);
    expect(gaps[0]!.audio).toBeUndefined();
    const second = heard(h, 1);
    // The gap ends exactly where the replay begins; together they cover the outage.
    expect(gaps[0]!.toMs).toBe(second[0]! * 20);
    expect(gaps[0]!.fromMs).toBeLessThanOrEqual(lostAtFrame * 20);
    expect(second[0]! * 20 - gaps[0]!.fromMs).toBeGreaterThan(4000);
  });

  it('replays only audio after the last final of the lost connection', async () => {
    const h = await liveSession({ config: OWN_KEY });
    await h.run(1960);
    // The connection's audio began at frame 0; its final covers the first second.
    h.provider.last.emit({ type: 'final', text: 'hello there', startMs: 0, endMs: 1000 });
    h.provider.last.emit({ type: 'error', code: 'network', retryable: true, message: 'network' });
    await h.runUntil(() => h.machine.state === 'live', 5000);
    await h.run(100);
    expect(heard(h, 1)[0]).toBe(50);
    expect(h.logged('session.requeue reason=network ms=')).toHaveLength(1);
  });

  it('fails at once on a connection error that is not retryable', async () => {
    const h = await liveSession();
    h.provider.last.emit({ type: 'error', code: 'auth', retryable: false, message: 'auth' });
    await h.run(20);
    expect(h.machine.state).toBe('error');
    expect(h.of('error')).toMatchObject([{ code: 'auth', retryable: false }]);
    expect(h.provider.last.closed).toBe(true);
  });
});

describe('session machine: retry pacing', () => {
  async function failingFor(ms: number, config: object) {
    const h = await liveSession({ config });
    h.provider.fallback = networkError('refused');
    h.provider.last.emit({ type: 'closed', reason: 'code=1006' });
    await h.run(ms);
    return h;
  }

  it('own keys: never limited per window, at most 2 s apart after the third attempt', async () => {
    const h = await failingFor(120_000, OWN_KEY);
    const attempts = h.provider.attemptTimes.slice(1);
    const delays = attempts.slice(1).map((time, i) => time - attempts[i]!);
    expect(attempts.length).toBeGreaterThan(55);
    expect(delays.slice(2).every((delay) => delay <= 2020)).toBe(true);
    expect(h.logs.filter((entry) => entry.line === 'session.reconnect_failed code=network attempt=3')).toHaveLength(1);
  });

  it('service mode: never more than 5 attempts in any minute', async () => {
    const h = await failingFor(300_000, {});
    const times = h.provider.attemptTimes;
    for (const start of times) expect(times.filter((time) => time >= start && time < start + 60_000).length).toBeLessThanOrEqual(5);
    expect(times.length).toBeGreaterThanOrEqual(14);
  });

  it.each([
    { name: 'own keys', config: OWN_KEY },
    { name: 'service mode', config: {} },
  ])('$name: gives up with "network" after 10 minutes of failed reconnects', async ({ config }) => {
    const h = await failingFor(620_000, config);
    expect(h.machine.state).toBe('error');
    const [error] = h.of('error');
    expect(error).toMatchObject({ code: 'network', retryable: true });
    expect(error!.atMs - 40).toBeGreaterThanOrEqual(600_000);
    expect(error!.atMs).toBeLessThan(620_000);
  });

  it('a network-is-back notice retries at once instead of waiting out the back-off', async () => {
    const h = await failingFor(10_000, {});
    h.provider.fallback = 'ok';
    const before = h.provider.attemptTimes.length;
    h.machine.networkRecovered();
    await h.run(40);
    expect(h.provider.attemptTimes.length).toBe(before + 1);
    expect(h.machine.state).toBe('live');
    expect(h.logged('session.network_recovered')).toHaveLength(1);
  });
});

describe('session machine: pause hold', () => {
  it.each([
    { name: 'within 120 s continues on the same connection', resumeAfterMs: 60_000, connections: 1 },
    { name: 'beyond 120 s reconnects', resumeAfterMs: 130_000, connections: 2 },
  ])('a manual pause resumed $name', async ({ resumeAfterMs, connections }) => {
    const h = await liveSession({ config: { pauseHoldMs: 120_000 } });
    const first = h.provider.last;
    h.machine.pause();
    expect(first.finalizes).toBe(1);
    await h.run(resumeAfterMs);
    expect(first.closed).toBe(resumeAfterMs > 120_000);
    await h.machine.resume();
    await h.run(100);
    expect(h.machine.state).toBe('live');
    expect(h.provider.connections).toHaveLength(connections);
    // The held connection heard silence in place of the paused audio, never the audio itself.
    const pausedFrames = first.sentFrameNumbers().slice(2, 2 + Math.min(resumeAfterMs, 120_000) / 20 - 1);
    expect(pausedFrames.every((n) => n === -1)).toBe(true);
    expect(h.logged('session.pause_hold_resumed')).toHaveLength(connections === 1 ? 1 : 0);
    expect(h.logged('session.pause_hold_released')).toHaveLength(connections === 1 ? 0 : 1);
  });
});

describe('session machine: automatic pause and resume', () => {
  it('pauses after 3 minutes without speech or text; 0.8 s of speech resumes with the 2 s before it', async () => {
    const h = await liveSession({ config: { autoPauseSilenceMs: 180_000 } });
    expect(await h.runUntil(() => h.machine.state === 'paused', 181_000)).toBe(true);
    expect(h.clock.now()).toBeGreaterThanOrEqual(180_000);
    expect(h.logged('session.auto_pause silenceMs=180000 vadEvents=0')).toHaveLength(1);
    await h.run(10_000);
    const speechFrame = h.frameIndex;
    // A quiet voice: the voice detector hears it, the loudness probe does not.
    h.speech(true);
    expect(await h.runUntil(() => h.machine.state === 'live', 2000)).toBe(true);
    await h.run(100);
    // Resumed at speech + 0.8 s; replay from that moment − 2 s, earlier than speech − 0.3 s.
    expect(heard(h, 1)[0]).toBe(speechFrame + 40 - 100);
  });

  it('text keeps the recording going even when the voice detector hears nothing', async () => {
    const h = await liveSession({ config: { autoPauseSilenceMs: 30_000 } });
    for (let i = 0; i < 4; i += 1) {
      await h.run(20_000);
      h.provider.last.emit({ type: 'partial', text: 'still talking', startMs: 0, endMs: 100 });
    }
    expect(h.machine.state).toBe('live');
  });

  it('a loud room without speech resumes once, pauses after 15 s, then backs off 30, 60, 120, 120 s', async () => {
    const h = await liveSession({ config: { autoPauseSilenceMs: 30_000 } });
    await h.runUntil(() => h.machine.state === 'paused', 31_000);
    h.setLoudness('room');
    await h.run(420_000);
    const resumes = h.logged('session.auto_resume trigger=loud');
    const pauses = h.logged('session.auto_pause reason=probe_no_text');
    expect(resumes.map((entry) => entry.line)).toEqual([
      'session.auto_resume trigger=loud backoffMs=0',
      'session.auto_resume trigger=loud backoffMs=30000',
      'session.auto_resume trigger=loud backoffMs=60000',
      'session.auto_resume trigger=loud backoffMs=120000',
      'session.auto_resume trigger=loud backoffMs=120000',
    ]);
    // Each probe lasts 15 s; each wait after it is the logged back-off.
    pauses.forEach((pause, i) => {
      const resume = resumes[i]!;
      expect(pause.atMs - resume.atMs).toBeGreaterThanOrEqual(15_000);
      expect(pause.atMs - resume.atMs).toBeLessThan(15_100);
      const next = resumes[i + 1];
      if (next !== undefined) expect(next.atMs - pause.atMs).toBe([30_000, 60_000, 120_000, 120_000][i]);
    });
  });
});

describe('session machine: rotation', () => {
  const token = { kind: 'token' as const, token: 't', expiresAt: 0, maxSessionMs: 600_000 };

  it.each([
    { name: 'waits for a break until 9 min 40 s, then rotates anyway', breakAtMs: null, rotatedAtMs: 580_000 },
    { name: 'rotates at the first break after 9 min 15 s', breakAtMs: 570_000, rotatedAtMs: 570_000 },
  ])('a 10-minute connection $name', async ({ breakAtMs, rotatedAtMs }) => {
    const h = await liveSession({ auth: token });
    h.speech(true);
    h.setLoudness('loud');
    h.provider.last.emit({ type: 'partial', text: 'and so on', startMs: 0, endMs: 40 });
    const keepTalking = async (untilMs: number) => {
      while (h.clock.now() < untilMs) {
        await h.run(10_000);
        h.provider.last.emit({ type: 'partial', text: 'and so on', startMs: 0, endMs: 40 });
      }
    };
    await keepTalking(breakAtMs ?? 600_000);
    if (breakAtMs !== null) {
      h.speech(false);
      h.provider.last.emit({ type: 'partial', text: '', startMs: 0, endMs: 40 });
    }
    await h.runUntil(() => h.provider.connections.length === 2 && h.machine.state === 'live', 30_000);
    const [rotate] = h.logged('session.rotate breakWaitMs=');
    expect(rotate!.atMs).toBeGreaterThanOrEqual(555_000);
    expect(rotate!.atMs).toBeLessThan(555_040);
    const planned = h.of('state').find((event) => event.reason === 'rotate')!;
    expect(planned.atMs).toBeGreaterThanOrEqual(rotatedAtMs);
    expect(planned.atMs).toBeLessThan(rotatedAtMs + 100);
    expect(h.logged('session.reconfigure_no_break')).toHaveLength(breakAtMs === null ? 1 : 0);
    expect(h.provider.connections[0]!.finalizes).toBe(1);
  });
});

describe('session machine: results', () => {
  it('moves results onto the session time line by the connection offset and ignores replaced connections', async () => {
    const h = await liveSession({ config: OWN_KEY });
    await h.run(2000);
    const first = h.provider.last;
    first.emit({ type: 'final', text: 'one two', startMs: 100, endMs: 900, words: [{ text: 'one', startMs: 100, endMs: 400 }] });
    first.emit({ type: 'closed', reason: 'code=1006' });
    await h.runUntil(() => h.machine.state === 'live', 5000);
    const second = h.provider.last;
    const offset = heard(h, 1)[0]! * 20;
    first.emit({ type: 'final', text: 'stale', startMs: 0, endMs: 100 });
    second.emit({ type: 'final', text: 'fresh', startMs: 100, endMs: 300, words: [{ text: 'fresh', startMs: 100, endMs: 300 }] });
    second.emit({ type: 'translation', text: 'frais', refStartMs: 100, final: true });
    second.emit({ type: 'endpoint', tMs: 300 });
    expect(h.of('asr').map((event) => event.event)).toEqual([
      { type: 'final', text: 'one two', startMs: 100, endMs: 900, words: [{ text: 'one', startMs: 100, endMs: 400 }] },
      { type: 'final', text: 'fresh', startMs: offset + 100, endMs: offset + 300, words: [{ text: 'fresh', startMs: offset + 100, endMs: offset + 300 }] },
      { type: 'translation', text: 'frais', refStartMs: offset + 100, final: true },
      { type: 'endpoint', tMs: offset + 300 },
    ]);
  });

  it('a stalled provider is replaced after 3 s of silence plus the confirmation delay', async () => {
    const h = sessionHarness();
    h.provider.withReceived = true;
    await h.start();
    await h.run(5000);
    const [stalled] = h.logged('session.stalled reason=stalled');
    expect(stalled).toBeDefined();
    expect(h.provider.connections.length).toBeGreaterThanOrEqual(2);
  });

  it('stop finalises a live connection, waits for its last final and ends idle', async () => {
    const h = await liveSession();
    h.provider.last.emit({ type: 'partial', text: 'last words', startMs: 0, endMs: 40 });
    const stopped = h.machine.stop();
    expect(h.machine.stop()).toBe(stopped);
    await h.run(100);
    h.provider.last.emit({ type: 'final', text: 'last words', startMs: 0, endMs: 40 });
    await h.run(100);
    await stopped;
    expect(h.machine.state).toBe('idle');
    expect(h.provider.last.finalizes).toBe(1);
    expect(h.provider.last.closed).toBe(true);
    expect(h.audio.stops).toBe(1);
    expect(h.of('asr').map((event) => event.event.type)).toEqual(['partial', 'final']);
  });

  it('a failing connect at start ends in error with its code', async () => {
    const h = sessionHarness();
    h.provider.script.push(new AsrError('quota', { retryable: false }));
    await h.start();
    await h.run(20);
    expect(h.machine.state).toBe('error');
    expect(h.of('error')).toMatchObject([{ code: 'quota', retryable: false }]);
    expect(h.audio.stops).toBe(1);
  });
});
