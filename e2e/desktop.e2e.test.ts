// The real desktop shell on a virtual X display: the main window opens fitted to its
// monitor, the page shows it by itself (not through the host's fallback), and a
// screenshot of the window shows the page.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { startDisplay, sleep, waitForWindow, type Display } from './display.ts';
import { REPO_ROOT, hostExecutable } from './host.ts';

const ARTIFACTS = join(REPO_ROOT, 'e2e', 'artifacts');
// 1920 x 1080 at scale 1 gives a 1018 x 659 window at 45 % of the free height.
const FITTED_GEOMETRY = '1018x659+451+189';

let display: Display;

before(async () => {
  display = await startDisplay();
});

after(() => {
  display.stop();
});

/** Distinct colours in a screenshot of the window: a blank frame has one or two. */
function screenshotColours(windowId: string, file: string): number {
  display.x11('import', ['-window', windowId, file]);
  return Number(display.x11('convert', [file, '-format', '%k', 'info:']));
}

// The interface speaks Chinese by default and the vault's folders have Chinese
// names: without a CJK face the first screen is a row of empty boxes.
test('a font with Chinese glyphs is installed for the web view', () => {
  const families = execFileSync('fc-list', [':lang=zh-cn', 'family'], { encoding: 'utf8' }).trim();
  assert.notEqual(families, '', 'no font covers Chinese: tools/setup.sh installs fonts-noto-cjk');
});

test('the desktop shell shows the page in a window fitted to its monitor', async () => {
  const home = mkdtempSync(join(tmpdir(), 'vorn-desktop-home-'));
  const dataDir = mkdtempSync(join(tmpdir(), 'vorn-desktop-data-'));
  const host = spawn(hostExecutable(), [], {
    env: { ...process.env, DISPLAY: display.name, HOME: home, VORN_DATA_DIR: dataDir, WAYLAND_DISPLAY: '' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  host.stderr?.setEncoding('utf8').on('data', (chunk: string) => (log += chunk));
  const exited = new Promise<number | null>((resolve) => host.once('exit', (code) => resolve(code)));
  try {
    const started = Date.now();
    const windowId = await waitForWindow(display, (row) => row.includes(FITTED_GEOMETRY));

    mkdirSync(ARTIFACTS, { recursive: true });
    const shot = join(ARTIFACTS, 'desktop-main.png');
    let colours = 0;
    for (let attempt = 0; attempt < 25 && colours < 200; attempt++) {
      await sleep(200);
      colours = screenshotColours(windowId, shot);
    }
    assert.ok(colours >= 200, `the window looks blank (${colours} colours), see ${shot}`);

    // Let the host's 4 s fallback pass: it must find the window already shown.
    await sleep(Math.max(0, 4500 - (Date.now() - started)));
    assert.doesNotMatch(log, /window\.show_fallback/);
  } finally {
    host.kill('SIGTERM');
    const code = await exited;
    rmSync(home, { recursive: true, force: true });
    rmSync(dataDir, { recursive: true, force: true });
    assert.equal(code, 0, log);
    assert.match(log, /app\.exit/);
  }
});
