// A live session on the real audio path: espeak-ng speaks into the test audio
// server's default output, the real host captures its loopback, and the page runs
// the session machine against a Soniox fake that "recognises" the audio by its
// place on the time line, one word per 400 ms and a sentence per five words. The
// fake drops its socket in the middle of a sentence; the session reconnects,
// replays what was not confirmed, and the captions hold every word exactly once.
// Needs the test audio server: tools/with_pulse.sh.
import assert from 'node:assert/strict';
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { launchBrowser, withPage, type Browser } from './browser.ts';
import { startSonioxFake } from './fakes/sonioxFake.ts';
import { FRAME_MS, FRAMES_PER_WORD, TimelineRecogniser, WORDS_PER_SENTENCE } from './fakes/timelineRecogniser.ts';
import type { WsFake } from './fakes/wsFake.ts';
import { startHost, type RunningHost } from './host.ts';
import { speechWithNoise, until } from './speech.ts';

const KEY = 'e2e-live-key-0123';
const SPEECH = 'The lecture begins with sorting. We compare two elements at a time. Then we swap them when they are out of order. This is repeated until nothing moves.';

interface ProbeLine {
  readonly source: string;
  readonly startMs: number;
}

interface LiveProbe {
  start(provider: string, key: string, source: 'mic' | 'system'): Promise<void>;
  stop(): Promise<void>;
  state(): string;
  lines(): ProbeLine[];
  events(): Array<{ readonly type: string; readonly state?: string; readonly reason?: string }>;
  logs(): string[];
}

declare global {
  var vornLiveProbe: LiveProbe | undefined;
}

const probeOf = (page: Page) => ({
  state: () => page.evaluate(() => globalThis.vornLiveProbe!.state()),
});

describe('a live session on the real audio path', { skip: process.env['VORN_TEST_PULSE'] === undefined ? 'needs tools/with_pulse.sh' : false }, () => {
  let host: RunningHost;
  let browser: Browser;
  let soniox: WsFake;
  let player: ChildProcess | null = null;
  const recogniser = new TimelineRecogniser();
  const dir = mkdtempSync(join(tmpdir(), 'vorn-e2e-live-'));

  before(async () => {
    soniox = await startSonioxFake({ keys: [KEY], onAudio: (connection, data) => recogniser.hear(connection, data) });
    host = await startHost();
    writeFileSync(join(host.dataDir, 'settings.json'), `${JSON.stringify({ schema: 1, asrEndpoints: { soniox: soniox.origin } }, null, 2)}\n`);
    browser = await launchBrowser();
  });

  after(async () => {
    player?.kill();
    await browser?.close();
    await host?.stop();
    await soniox?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('captions every word once across a dropped connection, with offsets on the session time line', async (t) => {
    await withPage(browser, t.name, async (page) => {
      player = spawn('paplay', [speechWithNoise(dir, SPEECH, 40)], { stdio: 'ignore' });
      await page.goto(`${host.origin}/live-probe.html#t=${host.token}`);
      await page.waitForFunction(() => globalThis.vornLiveProbe !== undefined);
      await page.evaluate((key) => globalThis.vornLiveProbe!.start('soniox', key, 'system'), KEY);
      const probe = probeOf(page);
      assert.equal(await probe.state(), 'live');

      // Drop the socket in the middle of the third or a later sentence.
      const first = await soniox.nextConnection();
      const firstTrack = recogniser.track(first);
      const sentenceFrames = FRAMES_PER_WORD * WORDS_PER_SENTENCE;
      await until('the middle of a sentence', () => firstTrack.last !== null && firstTrack.last >= 2 * sentenceFrames && Math.abs((firstTrack.last % sentenceFrames) - sentenceFrames / 2) <= 10);
      first.close(4000, 'dropped');

      const second = await soniox.nextConnection();
      const secondTrack = recogniser.track(second);
      await until('a sentence on the new connection', () => secondTrack.last !== null && secondTrack.last >= firstTrack.last! + 2 * sentenceFrames);
      await page.evaluate(() => globalThis.vornLiveProbe!.stop());
      player.kill();

      // 16 kHz 16-bit frames of 20 ms, at the pace of real time once the connecting backlog is through.
      for (const connection of [first, second]) {
        assert.deepEqual(connection.violations, []);
        assert.ok(connection.binaries.every((frame) => frame.length === 640));
      }
      const live = firstTrack.arrivals.slice(50);
      const audioMs = (live.length - 1) * FRAME_MS;
      const wallMs = live[live.length - 1]! - live[0]!;
      assert.ok(Math.abs(audioMs - wallMs) < 1000, `audio ${audioMs} ms arrived over ${wallMs} ms`);
      // The new connection heard the unconfirmed audio again: it starts at a word the first one did not finish.
      assert.ok(secondTrack.first! <= firstTrack.last! && secondTrack.first! % FRAMES_PER_WORD === 0, `replay from frame ${secondTrack.first}`);

      const lines = await page.evaluate(() => globalThis.vornLiveProbe!.lines());
      const words = lines.flatMap((line) => line.source.replace(/\./g, '').split(' '));
      assert.deepEqual(words, words.map((_, i) => `w${i}`), 'every word once and in order');
      assert.ok(words.length >= 20);
      for (const line of lines) {
        const firstWord = Number(/^w(\d+)/.exec(line.source)![1]);
        assert.equal(line.startMs, firstWord * FRAMES_PER_WORD * FRAME_MS, `start of "${line.source}"`);
      }
      const events = await page.evaluate(() => globalThis.vornLiveProbe!.events());
      assert.ok(events.some((event) => event.type === 'state' && event.state === 'reconnecting' && event.reason === 'closed'));
      assert.ok(!events.some((event) => event.type === 'gap' || event.type === 'error'), JSON.stringify(events));
      assert.equal(await probe.state(), 'idle');
    });
  });
});
