// The page keeps running while nobody looks at it: its session, provider
// sockets and lecture writer live there. A test page in the real desktop
// shell ticks a 20 ms timer and counts the capture frames it receives; while
// its window is minimised (a window manager iconifies it) and while the host
// has hidden it, both keep their rate.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { startDisplay, sleep, waitForWindow, type Display } from './display.ts';
import { REPO_ROOT } from './host.ts';

const RATE_HOST = resolve(REPO_ROOT, 'build/host/app/vorn_page_rate_host');
const PHASE_MS = 5_000;
// A 20 ms timer gives 50 a second and capture 50 frames; hidden WebKit pages
// otherwise get one timer a second.
const MIN_RATE = 40;

interface Sample {
  at: number;  // seconds of the day, from the log line
  ticks: number;
  frames: number;
  visibility: string;
}

const LINE = /T(\d\d):(\d\d):(\d\d)Z INFO {2}page\.rate ticks=(\d+) frames=(\d+) visibility=(\w+)/;

function samples(dataDir: string): Sample[] {
  const logs = join(dataDir, 'logs');
  const text = readdirSync(logs).map((name) => readFileSync(join(logs, name), 'utf8')).join('');
  return text.split('\n').flatMap((line) => {
    const m = LINE.exec(line);
    if (!m) return [];
    return [{ at: Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]), ticks: Number(m[4]), frames: Number(m[5]), visibility: m[6] ?? '' }];
  });
}

/** Rates over the samples whose visibility is `state`, taken while the window was in that state. */
function rates(all: Sample[], state: string): { ticks: number; frames: number; seconds: number } {
  const phase = all.filter((sample) => sample.visibility === state);
  const first = phase[0];
  const last = phase[phase.length - 1];
  if (!first || !last || last.at <= first.at) return { ticks: 0, frames: 0, seconds: 0 };
  const seconds = last.at - first.at;
  return { ticks: (last.ticks - first.ticks) / seconds, frames: (last.frames - first.frames) / seconds, seconds };
}

let display: Display;

before(async () => {
  display = await startDisplay({ windowManager: true });
});

after(() => {
  display.stop();
});

test('a minimised or hidden window keeps the page timers and the frames at full rate', async () => {
  assert.ok(process.env['VORN_TEST_PULSE'], 'run the end-to-end tests under tools/with_pulse.sh');
  const phases: Array<{ name: string; samples: Sample[] }> = [];
  for (const hide of ['minimised', 'hidden by the host']) {
    const home = mkdtempSync(join(tmpdir(), 'vorn-background-home-'));
    const dataDir = mkdtempSync(join(tmpdir(), 'vorn-background-data-'));
    const host = spawn(RATE_HOST, [], {
      env: {
        ...process.env,
        DISPLAY: display.name,
        HOME: home,
        VORN_DATA_DIR: dataDir,
        VORN_LOG_STDERR: '0',
        WAYLAND_DISPLAY: '',
        ...(hide === 'minimised' ? {} : { VORN_TEST_HIDE_AFTER_MS: String(PHASE_MS) }),
      },
      stdio: 'ignore',
    });
    const exited = new Promise<void>((done) => host.once('exit', () => done()));
    try {
      const windowId = await waitForWindow(display, () => true);
      await sleep(PHASE_MS);
      if (hide === 'minimised') display.x11('xdotool', ['windowminimize', windowId]);
      await sleep(PHASE_MS);
      phases.push({ name: hide, samples: samples(dataDir) });
    } finally {
      host.kill('SIGTERM');
      await exited;
      rmSync(home, { recursive: true, force: true });
      rmSync(dataDir, { recursive: true, force: true });
    }
  }
  for (const { name, samples: all } of phases) {
    const shown = rates(all, 'visible');
    const hidden = rates(all, 'hidden');
    const report = `${name}: visible ${JSON.stringify(shown)}, hidden ${JSON.stringify(hidden)}`;
    assert.ok(hidden.seconds >= 3, `the page never saw itself hidden long enough: ${report}`);
    assert.ok(shown.ticks >= MIN_RATE && shown.frames >= MIN_RATE, report);
    assert.ok(hidden.ticks >= MIN_RATE, `timers slowed down: ${report}`);
    assert.ok(hidden.frames >= MIN_RATE, `frames slowed down: ${report}`);
  }
});
