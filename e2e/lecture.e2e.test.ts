// A lecture recorded from the page as a user does it: Start, captions, Stop,
// Continue, against the real host, the private audio server's loopback and a
// throwaway keyring; and what the vault holds after the host or the page died
// in the middle of a recording. Needs tools/with_pulse.sh and tools/with_keyring.sh.
import assert from 'node:assert/strict';
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'playwright-core';
import { connectBridge } from './bridgeClient.ts';
import { launchBrowser, withPage, type Browser } from './browser.ts';
import { startSonioxFake } from './fakes/sonioxFake.ts';
import { TimelineRecogniser } from './fakes/timelineRecogniser.ts';
import type { WsFake } from './fakes/wsFake.ts';
import { startHost, type RunningHost } from './host.ts';
import { readLectureDir } from './lectureWriter.ts';
import { readSpeech, speechWithNoise, until } from './speech.ts';

const KEY = 'e2e-lecture-key-4567';
const SPEECH = 'Today we talk about photosynthesis. Light is turned into chemical energy. The leaf stores that energy as sugar.';
const UI_TIMEOUT_MS = 15_000;

const needs = process.env['VORN_TEST_PULSE'] === undefined || process.env['VORN_TEST_KEYRING'] === undefined ? 'needs tools/with_pulse.sh and tools/with_keyring.sh' : false;

/** The folders below `root` that hold a lecture record, newest name last. */
function lectureDirs(root: string): string[] {
  const found: string[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      if (!entry.isDirectory()) continue;
      const path = join(dir, entry.name);
      if (readdirSync(path).includes('lecture.json')) found.push(path);
      else walk(path);
    }
  };
  walk(root);
  return found.sort();
}

/** Seconds of audio in the lecture's recordings, as FFmpeg decodes them. */
function recordedSeconds(lectureDir: string): number {
  const parts = readdirSync(lectureDir).filter((name) => /^audio.*\.opus$/.test(name));
  assert.ok(parts.length > 0, `no Opus recording in ${readdirSync(lectureDir).join(', ')}`);
  let seconds = 0;
  for (const part of parts) {
    // Decoding the whole file proves it plays to its end; the last "time=" is its length.
    const decoded = spawnSync('ffmpeg', ['-v', 'error', '-stats', '-i', join(lectureDir, part), '-f', 'null', '-'], { encoding: 'utf8' });
    assert.equal(decoded.status, 0, decoded.stderr);
    const times = [...decoded.stderr.matchAll(/time=(\d+):(\d+):(\d+\.\d+)/g)];
    const last = times.at(-1);
    assert.ok(last, decoded.stderr);
    seconds += Number(last[1]) * 3600 + Number(last[2]) * 60 + Number(last[3]);
  }
  return seconds;
}

/** The committed caption lines shown, without gap lines and the line still being spoken. */
const captionTexts = (page: Page) => page.locator('.caption-row:not(.caption-gap):not(.is-live) .caption-source').allTextContents();

async function writeSettings(host: RunningHost, vault: string, provider: string, endpoint?: string): Promise<void> {
  const settings = {
    schema: 1,
    language: 'en-US',
    vaultPath: vault,
    audio: { source: 'system' },
    asr: { provider },
    ...(endpoint === undefined ? {} : { asrEndpoints: { soniox: endpoint } }),
  };
  writeFileSync(join(host.dataDir, 'settings.json'), `${JSON.stringify(settings, null, 2)}\n`);
  await storeKey(host, KEY);
}

/** Stores the Soniox key in the test keyring, or deletes it (the keyring outlives each host). */
async function storeKey(host: RunningHost, key: string | null): Promise<void> {
  const bridge = await connectBridge(host.url);
  try {
    const id = 'vorn:asr:soniox';
    const answer = key === null ? await bridge.invoke('secret_del', { id }) : await bridge.invoke('secret_set', { id, value: key });
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
  } finally {
    bridge.close();
  }
}

async function openPage(page: Page, host: RunningHost): Promise<void> {
  await page.goto(host.url);
  await page.getByRole('button', { name: /^(Start|Continue this recording)$/ }).waitFor({ timeout: UI_TIMEOUT_MS });
}

const press = (page: Page, name: string) => page.getByRole('button', { name, exact: true }).click({ timeout: UI_TIMEOUT_MS });

/** Presses Stop and waits for the session to end and the line being spoken to be committed. */
async function stopRecording(page: Page): Promise<void> {
  await press(page, 'Stop');
  await page.getByRole('button', { name: /^(Start|Continue this recording)$/ }).waitFor({ timeout: UI_TIMEOUT_MS });
  await page.getByTestId('live-row').waitFor({ state: 'detached', timeout: UI_TIMEOUT_MS });
}

describe('a lecture recorded from the page', { skip: needs }, () => {
  let browser: Browser;
  let soniox: WsFake;
  let scratch: string;
  const players: ChildProcess[] = [];
  const hosts: RunningHost[] = [];
  const recogniser = new TimelineRecogniser();

  before(async () => {
    soniox = await startSonioxFake({ keys: [KEY], onAudio: (connection, data) => recogniser.hear(connection, data) });
    browser = await launchBrowser();
    scratch = realpathSync(mkdtempSync(join(tmpdir(), 'vorn-e2e-lecture-')));
  });

  after(async () => {
    for (const player of players) player.kill();
    await browser?.close();
    for (const host of hosts) await host.stop();
    await soniox?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  const playFile = (file: string) => {
    const player = spawn('paplay', [file], { stdio: 'ignore' });
    players.push(player);
    return player;
  };
  const play = (seconds: number) => playFile(speechWithNoise(scratch, SPEECH, seconds));

  const newHost = async (dataDir?: string) => {
    const host = await startHost(dataDir === undefined ? {} : { dataDir });
    hosts.push(host);
    return host;
  };

  test('Start, captions, Stop: the vault holds the lecture and its recording; Continue adds a gap and more', async (t) => {
    const vault = join(scratch, 'vault-soniox');
    spawnSync('mkdir', ['-p', vault]);
    const host = await newHost();
    await writeSettings(host, vault, 'soniox', soniox.origin);

    await withPage(browser, t.name, async (page) => {
      await openPage(page, host);
      const player = play(30);
      const began = performance.now();
      await press(page, 'Start');
      await until('two captions', async () => (await captionTexts(page)).length >= 2, 30_000);
      await press(page, 'Mark');
      await until('three captions', async () => (await captionTexts(page)).length >= 3, 30_000);
      await stopRecording(page);
      const sessionSeconds = (performance.now() - began) / 1000;
      player.kill();
      const shown = await captionTexts(page);

      const [lectureDir, ...others] = lectureDirs(vault);
      assert.ok(lectureDir !== undefined && others.length === 0, `one lecture in ${vault}`);
      await until('the lecture record to close', () => (readLectureDir(lectureDir)?.endedAt ?? null) !== null);
      for (const file of ['lecture.json', 'sentences.jsonl', 'events.jsonl', 'transcript.md']) {
        assert.ok(statSync(join(lectureDir, file)).isFile(), file);
      }
      const saved = readLectureDir(lectureDir)!;
      assert.deepEqual(saved.lines.map((line) => line.source), shown, 'the vault holds what the page showed');
      assert.equal(saved.lines.filter((line) => line.bookmarked === true).length, 1, 'the mark was saved');
      const transcript = readFileSync(join(lectureDir, 'transcript.md'), 'utf8');
      for (const source of shown) assert.ok(transcript.includes(source), `"${source}" in the transcript`);
      const seconds = recordedSeconds(lectureDir);
      assert.ok(Math.abs(seconds - sessionSeconds) < 2, `recorded ${seconds} s of a ${sessionSeconds.toFixed(1)} s session`);

      // The page still shows the lecture: its button continues it.
      const resumed = play(30);
      await press(page, 'Continue this recording');
      await until('two more captions', async () => (await captionTexts(page)).length >= shown.length + 2, 30_000);
      await stopRecording(page);
      resumed.kill();
      const continued = await captionTexts(page);
      assert.deepEqual(lectureDirs(vault), [lectureDir], 'continued in the same folder');
      await until('the continued lines on disk', () => (readLectureDir(lectureDir)?.lines.filter((line) => line.gap === undefined).length ?? 0) >= continued.length);
      const lines = readLectureDir(lectureDir)!.lines;
      const gaps = lines.filter((line) => line.gap !== undefined);
      assert.equal(gaps.length, 1, 'one gap row marks the interruption');
      assert.equal(lines.indexOf(gaps[0]!), shown.length, 'the gap sits between the two stretches');
      assert.deepEqual(lines.filter((line) => line.gap === undefined).map((line) => line.source), continued);
    });
  });

  test('without a key, the message offers the offline recogniser: one click records with it, and the lecture is saved', async (t) => {
    const vault = join(scratch, 'vault-local');
    spawnSync('mkdir', ['-p', vault]);
    const host = await newHost();
    writeFileSync(join(host.dataDir, 'settings.json'), JSON.stringify({ schema: 1, language: 'en-US', vaultPath: vault, audio: { source: 'system' }, asr: { provider: 'soniox' } }));
    await storeKey(host, null);

    await withPage(browser, t.name, async (page) => {
      await openPage(page, host);
      await press(page, 'Start');
      await page.getByText('No speech recognition API key set up').waitFor({ timeout: UI_TIMEOUT_MS });
      // The offline recogniser is made for human speech: it hears real readings.
      const player = playFile(readSpeech(scratch, 40));
      await press(page, 'Use offline recognition');
      await until('a caption from the offline recogniser', async () => (await captionTexts(page)).length >= 1, 40_000);
      await stopRecording(page);
      player.kill();
      const shown = await captionTexts(page);
      assert.ok(shown.every((text) => /[a-z]/i.test(text)), JSON.stringify(shown));
      await until('the choice to be saved', () => readFileSync(join(host.dataDir, 'settings.json'), 'utf8').includes('"local"'));
      const [lectureDir] = lectureDirs(vault);
      assert.ok(lectureDir !== undefined);
      await until('the lecture record to close', () => (readLectureDir(lectureDir)?.endedAt ?? null) !== null);
      assert.deepEqual(readLectureDir(lectureDir)!.lines.map((line) => line.source), shown);
      assert.ok(recordedSeconds(lectureDir) > 1);
    });
  });

  // Either way the recording stops without the page's wrap-up: the next start
  // must repair it from what reached the disk.
  for (const death of ['the host is killed', 'the page is closed'] as const) {
    test(`a recording where ${death} midway is repaired at the next start, with every committed line`, async (t) => {
      const vault = join(scratch, `vault-${death.replace(/\W+/g, '-')}`);
      spawnSync('mkdir', ['-p', vault]);
      const dataDir = realpathSync(mkdtempSync(join(tmpdir(), 'vorn-e2e-lecture-data-')));
      try {
        let host = await newHost(dataDir);
        await writeSettings(host, vault, 'soniox', soniox.origin);
        let committed: string[] = [];
        const player = play(30);
        const page = await browser.context.newPage();
        try {
          await openPage(page, host);
          await press(page, 'Start');
          await until('three captions', async () => (await captionTexts(page)).length >= 3, 30_000);
          committed = await captionTexts(page);
          // Lines are appended as they are committed; give the last append a moment.
          await new Promise((resolve) => setTimeout(resolve, 1000));
          if (death === 'the host is killed') await host.crash();
        } finally {
          await page.close();
          player.kill();
        }
        const [lectureDir] = lectureDirs(vault);
        assert.ok(lectureDir !== undefined);
        assert.equal(readLectureDir(lectureDir)?.endedAt ?? null, null, 'the record was left open');

        if (death === 'the host is killed') host = await newHost(dataDir);
        await withPage(browser, t.name, async (next) => {
          await openPage(next, host);
          await until('the recording to be recovered', () => (readLectureDir(lectureDir)?.endedAt ?? null) !== null, 60_000);
        });
        const saved = readLectureDir(lectureDir)!;
        const sources = saved.lines.map((line) => line.source);
        for (const line of committed) assert.ok(sources.includes(line), `"${line}" was saved: ${JSON.stringify(sources)} of ${JSON.stringify(committed)}`);
        assert.ok(recordedSeconds(lectureDir) > 3, 'the recording plays');
      } finally {
        rmSync(dataDir, { recursive: true, force: true });
      }
    });
  }
});
