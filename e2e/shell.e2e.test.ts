// The desktop shell's own facilities on a virtual X display with a window manager
// and a private session bus: the captions window floats above other windows and
// remembers where it was put, hotkeys fire while another program has the focus,
// the tray registers with the panel and its menu speaks to the page, and a second
// start hands over to the first; closing the main window asks the page, and a page
// that does not answer cannot keep it open.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, existsSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { connectBridge, type BridgeClient } from './bridgeClient.ts';
import { startDisplay, sleep, waitForWindow, type Display } from './display.ts';
import { hostExecutable, startHost, type RunningHost } from './host.ts';
import { readLectureDir } from './lectureWriter.ts';

const WATCHER = resolve(dirname(hostExecutable()), '../shell/vorn_fake_status_watcher');
const FLOATING_GEOMETRY = /420x200\+/;
const MAIN_GEOMETRY = /1018x659\+/;

let display: Display;
let bus: ChildProcess;
let busAddress: string;
let watcher: ChildProcess;
const items: string[] = [];

/** The first line a child prints that `matches`, within `timeoutMs`. */
function lineFrom(child: ChildProcess, matches: (line: string) => boolean, timeoutMs = 10_000): Promise<string> {
  return new Promise((resolvePromise, reject) => {
    const timer = setTimeout(() => reject(new Error('no such line in time')), timeoutMs);
    createInterface({ input: child.stdout! }).on('line', (line) => {
      if (!matches(line)) return;
      clearTimeout(timer);
      resolvePromise(line);
    });
  });
}

before(async () => {
  display = await startDisplay({ windowManager: true });
  // Its stderr only complains that it may not raise its file limit in a container.
  bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  busAddress = await lineFrom(bus, (line) => line.startsWith('unix:'));
  watcher = spawn(WATCHER, [], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress }, stdio: ['ignore', 'pipe', 'inherit'] });
  await lineFrom(watcher, (line) => line === 'ready');
  createInterface({ input: watcher.stdout! }).on('line', (line) => {
    if (line.startsWith('item ')) items.push(line.slice('item '.length));
  });
});

after(() => {
  watcher.kill('SIGTERM');
  bus.kill('SIGTERM');
  display.stop();
});

/**
 * Runs `body` against a desktop host on `dataDir` and stops the host after it; unless
 * the test ends the host itself (and checks how), the host must then end cleanly.
 */
async function withDesktopHost(
  dataDir: string,
  body: (host: RunningHost, bridge: BridgeClient) => Promise<void>,
  { endsItself = false } = {},
): Promise<void> {
  const host = await startHost({ display: display.name, dataDir, env: { DBUS_SESSION_BUS_ADDRESS: busAddress } });
  const bridge = await connectBridge(host.url);
  try {
    await body(host, bridge);
  } finally {
    bridge.close();
    const code = await host.stop();
    if (!endsItself) {
      assert.equal(code, 0, host.output());
      assert.match(host.output(), /app\.exit/);
    }
  }
}

/**
 * Waits until the real page in the main window has booted: it ends any capture
 * left by an earlier load, loads its settings and then registers its default
 * hotkeys, so its "mark" hotkey firing means it will not touch what a test does next.
 */
async function pageStarted(bridge: BridgeClient): Promise<void> {
  for (let attempt = 0; attempt < 40; attempt++) {
    const from = bridge.events.length;
    display.x11('xdotool', ['key', 'ctrl+alt+m']);
    const fired = await bridge.nextEvent('vorn:hotkey', from, 250).then(
      () => true,
      () => false,
    );
    if (fired) return;
  }
  assert.fail("the page's default hotkeys never fired");
}

function gdbus(args: string[]): string {
  return execFileSync('gdbus', ['call', '--session', ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress },
    encoding: 'utf8',
  });
}

function windowState(windowId: string): string {
  return display.x11('xprop', ['-id', windowId, '_NET_WM_STATE']);
}

async function until(condition: () => boolean, what: string, timeoutMs = 5_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

test('the captions window floats above, can be unpinned, and is put back where it was left', async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'vorn-shell-data-'));
  try {
    await withDesktopHost(dataDir, async (_host, bridge) => {
      assert.deepEqual(await bridge.invoke('floating_is_visible'), { status: 200, body: false });
      const beforeShow = bridge.events.length;
      assert.equal((await bridge.invoke('floating_set_visible', { visible: true })).status, 200);
      const floating = await waitForWindow(display, (row) => FLOATING_GEOMETRY.test(row));
      assert.deepEqual(await bridge.invoke('floating_is_visible'), { status: 200, body: true });
      // The main window publishes to the captions window only while it is shown.
      assert.equal((await bridge.nextEvent('vorn:floating-visible', beforeShow)).payload, true);
      await until(() => windowState(floating).includes('_NET_WM_STATE_ABOVE'), 'the window to be kept above');
      assert.match(display.x11('xprop', ['-id', floating, '_MOTIF_WM_HINTS']), /0x2, 0x0, 0x0/, 'the window has no frame');

      assert.equal((await bridge.invoke('floating_pin', { pinned: false })).status, 200);
      await until(() => !windowState(floating).includes('_NET_WM_STATE_ABOVE'), 'the window to be unpinned');
      assert.equal((await bridge.invoke('floating_pin', { pinned: true })).status, 200);

      // The page's drag region: a held press handed to the window manager moves the window.
      const before = display.x11('xdotool', ['getwindowgeometry', floating]);
      display.x11('xdotool', ['mousemove', '--window', floating, '200', '20', 'mousedown', '1']);
      assert.deepEqual(await bridge.invoke('shell_start_drag', { window: 'floating' }), { status: 200, body: null });
      await sleep(200);
      display.x11('xdotool', ['mousemove_relative', '--', '-150', '-120']);
      await sleep(200);
      display.x11('xdotool', ['mouseup', '1']);
      await until(() => display.x11('xdotool', ['getwindowgeometry', floating]) !== before, 'the drag to move the window');
      assert.deepEqual(await bridge.invoke('shell_start_drag', { window: 'sideways' }), { status: 400, body: 'window.unknown' });

      display.x11('xdotool', ['windowmove', floating, '300', '240']);
      const saved = join(dataDir, 'floating.json');
      await until(() => existsSync(saved), 'the bounds to be saved');
      const bounds = JSON.parse(readFileSync(saved, 'utf8')) as Record<string, number>;
      assert.deepEqual(Object.keys(bounds), ['x', 'y', 'width', 'height']);
      assert.deepEqual([bounds['width'], bounds['height']], [420, 200]);

      const beforeHide = bridge.events.length;
      assert.equal((await bridge.invoke('floating_toggle')).status, 200);
      assert.deepEqual(await bridge.invoke('floating_is_visible'), { status: 200, body: false });
      assert.equal((await bridge.nextEvent('vorn:floating-visible', beforeHide)).payload, false);
    });
    // The next run shows the window where it was left.
    const bounds = JSON.parse(readFileSync(join(dataDir, 'floating.json'), 'utf8')) as Record<string, number>;
    await withDesktopHost(dataDir, async (_host, bridge) => {
      assert.equal((await bridge.invoke('floating_set_visible', { visible: true })).status, 200);
      const floating = await waitForWindow(display, (row) => FLOATING_GEOMETRY.test(row));
      const geometry = display.x11('xdotool', ['getwindowgeometry', floating]);
      assert.match(geometry, new RegExp(`Position: ${bounds['x']},${bounds['y']}`), geometry);
    });
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test('hotkeys fire while another window has the focus; bad ones are named, not registered', async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'vorn-shell-data-'));
  try {
    await withDesktopHost(dataDir, async (_host, bridge) => {
      // Otherwise the page's own registration could replace the map below.
      await pageStarted(bridge);

      const answer = await bridge.invoke('hotkeys_set', {
        map: [
          ['mark', 'Ctrl+Alt+M'],
          ['toggle', 'Ctrl+Shift+F9'],
          ['floating', 'Ctrl+Banana'],
          ['unknown', 'Ctrl+Alt+U'],
        ],
      });
      assert.deepEqual(answer, { status: 200, body: ['floating'] });
      // A window of another program takes the focus.
      const other = spawn('xmessage', ['-geometry', '+50+50', 'another program'], { env: { ...process.env, DISPLAY: display.name } });
      try {
        await sleep(500);
        for (const [keys, name] of [
          ['ctrl+alt+m', 'mark'],
          ['ctrl+shift+F9', 'toggle'],
        ] as const) {
          const from = bridge.events.length;
          display.x11('xdotool', ['key', keys]);
          assert.deepEqual(await bridge.nextEvent('vorn:hotkey', from), { name: 'vorn:hotkey', payload: name });
        }
        // An empty map unregisters everything.
        assert.deepEqual(await bridge.invoke('hotkeys_set', { map: [] }), { status: 200, body: [] });
        const from = bridge.events.length;
        display.x11('xdotool', ['key', 'ctrl+alt+m']);
        await sleep(500);
        assert.deepEqual(bridge.events.slice(from).filter((event) => event.name === 'vorn:hotkey'), []);
      } finally {
        other.kill('SIGTERM');
      }
    });
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test('the tray registers with the panel, takes the page texts and badge, and its menu speaks to the page', async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'vorn-shell-data-'));
  try {
    // The host registers while it starts, before its address is printed.
    const registered = items.length;
    await withDesktopHost(dataDir, async (host, bridge) => {
      await until(() => items.length > registered, 'the tray item to register');
      const [busName, path] = items[items.length - 1]!.split(' ') as [string, string];
      let ready: unknown = false;
      for (let attempt = 0; attempt < 50 && ready !== true; attempt++, await sleep(100)) {
        ready = (await bridge.invoke('tray_ready')).body;
      }
      assert.equal(ready, true, 'tray_ready never said the panel took the icon');

      const property = (name: string) =>
        gdbus(['--dest', busName, '--object-path', path, '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', name]);
      const menuPath = /objectpath '([^']+)'/.exec(property('Menu'))?.[1];
      assert.ok(menuPath, property('Menu'));
      const layout = () =>
        gdbus(['--dest', busName, '--object-path', menuPath, '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]']);
      // The page puts its own texts (Chinese by default) on the menu once it runs.
      await until(() => layout().includes("'退出'"), 'the page to name the menu entries');

      const model = { state: 'live', tooltip: 'vorn — recording', show: 'Show (test)', toggle: 'Pause (test)', floating: 'Captions (test)', quit: 'Quit (test)' };
      assert.deepEqual(await bridge.invoke('tray_update', { model }), { status: 200, body: null });
      await until(() => layout().includes('Quit (test)'), 'the menu to take the new texts');
      for (const text of ['Show (test)', 'Pause (test)', 'Captions (test)']) assert.ok(layout().includes(text), layout());
      assert.match(property('IconName'), /vorn-live\.png/);
      const bad = await bridge.invoke('tray_update', { model: { ...model, state: 'recording' } });
      assert.deepEqual(bad, { status: 400, body: 'tray.bad_state' });

      // Clicking the menu like a panel does: "toggle" and "quit" go to the page.
      const idOf = (text: string) => {
        const label = text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
        const match = new RegExp(`\\((\\d+), \\{[^}]*'label': <'${label}'>`).exec(layout());
        assert.ok(match?.[1], `no menu entry "${text}" in ${layout()}`);
        return match[1];
      };
      // Ids now: the page names the entries anew once its toggle starts a recording.
      const toggleId = idOf('Pause (test)');
      const quitId = idOf('Quit (test)');
      const click = (id: string) =>
        gdbus(['--dest', busName, '--object-path', menuPath, '--method', 'com.canonical.dbusmenu.Event', '--', id, 'clicked', '<0>', '0']);
      let from = bridge.events.length;
      click(toggleId);
      assert.deepEqual(await bridge.nextEvent('vorn:tray', from), { name: 'vorn:tray', payload: 'toggle' });
      from = bridge.events.length;
      click(quitId);
      assert.deepEqual(await bridge.nextEvent('vorn:quit-request', from), { name: 'vorn:quit-request', payload: 'tray' });
      // The toggle started a recording, so the page brings its window up and asks first;
      // the question's last choice (Shift+Tab from Cancel) stops, saves and quits.
      assert.deepEqual(await bridge.nextEvent('vorn:main-visible', from), { name: 'vorn:main-visible', payload: true });
      const main = await waitForWindow(display, (row) => MAIN_GEOMETRY.test(row));
      await sleep(1000);
      display.x11('xdotool', ['windowactivate', '--sync', main]);
      display.x11('xdotool', ['key', 'shift+Tab', 'Return']);
      // The page saves the recording its toggle started, then has the host quit.
      const ended = await Promise.race([host.exited, sleep(15_000).then(() => 'still running')]);
      assert.equal(ended, 0, host.output());
    });
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test('a second start shows the running window and ends', async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'vorn-shell-data-'));
  try {
    await withDesktopHost(dataDir, async (host, bridge) => {
      const main = await waitForWindow(display, (row) => MAIN_GEOMETRY.test(row));
      display.x11('xdotool', ['windowminimize', main]);
      await sleep(300);
      const from = bridge.events.length;
      const second = spawn(hostExecutable(), [], {
        env: { ...process.env, DISPLAY: display.name, HOME: host.home, VORN_DATA_DIR: dataDir, DBUS_SESSION_BUS_ADDRESS: busAddress },
        stdio: 'ignore',
      });
      const code = await new Promise<number | null>((done) => second.once('exit', (exitCode) => done(exitCode)));
      assert.equal(code, 0);
      assert.deepEqual(await bridge.nextEvent('vorn:main-visible', from), { name: 'vorn:main-visible', payload: true });
      await until(() => host.output().includes('app.second_instance'), 'the first start to log the hand-over');
      await waitForWindow(display, (row) => row.includes(main));
    });
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test('the display going away at log-out ends the host as a session end, not as a crash', async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'vorn-shell-data-'));
  const own = await startDisplay();
  try {
    const host = await startHost({ display: own.name, dataDir, env: { DBUS_SESSION_BUS_ADDRESS: busAddress } });
    await sleep(1000);
    own.stop();
    assert.equal(await host.exited, 0, host.output());
    await host.stop();
    assert.match(host.output(), /app\.session_end/);
    // The next start finds a shutdown, not a killed or crashed run.
    const next = await startHost({ dataDir });
    try {
      await sleep(500);
      assert.match(next.output(), /app\.previous_exit kind=shutdown/);
    } finally {
      await next.stop();
    }
  } finally {
    own.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test('SIGTERM during a recording ends with a finished recording file', async () => {
  assert.ok(process.env['VORN_TEST_PULSE'], 'run the end-to-end tests under tools/with_pulse.sh');
  const dataDir = mkdtempSync(join(tmpdir(), 'vorn-shell-data-'));
  const vault = mkdtempSync(join(tmpdir(), 'vorn-shell-vault-'));
  try {
    await withDesktopHost(dataDir, async (host, bridge) => {
      await pageStarted(bridge);
      const opened = await bridge.invoke('lecture_open', { vault, folder: 'Physics' });
      assert.equal(opened.status, 200, String(opened.body));
      const dir = opened.body as string;
      const recording = await bridge.invoke('lecture_audio_start', { vault, dir, format: 'wav', errors: bridge.channel(1) });
      assert.equal(recording.status, 200, String(recording.body));
      const capture = await bridge.invoke('audio_start', {
        source: 'system',
        deviceId: null,
        frames: bridge.channel(2),
        levels: bridge.channel(3),
        errors: bridge.channel(4),
        speech: bridge.channel(5),
      });
      assert.equal(capture.status, 200, String(capture.body));
      await sleep(2000);
      assert.equal(await host.stop(), 0, host.output());

      const wav = readFileSync(join(vault, dir, 'audio.wav'));
      // A finished WAV file states its own sizes: the RIFF size and the data size match the file.
      assert.equal(wav.toString('ascii', 0, 4), 'RIFF');
      assert.equal(wav.readUInt32LE(4), wav.length - 8);
      assert.equal(wav.readUInt32LE(40), wav.length - 44);
      assert.ok(wav.length - 44 >= 16000 * 2 * 1.5, `only ${wav.length - 44} bytes of audio were kept`);
    }, { endsItself: true });
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(vault, { recursive: true, force: true });
  }
});

/** The first file named `name` under `dir`, searched depth first. */
function findFile(dir: string, name: string): string | null {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isFile() && entry.name === name) return path;
    if (entry.isDirectory()) {
      const found = findFile(path, name);
      if (found !== null) return found;
    }
  }
  return null;
}

/** The web view's page processes among the host's descendants. */
function pageProcesses(root: number): number[] {
  const parents = new Map<number, number>();
  const names = new Map<number, string>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
      const close = stat.lastIndexOf(')');
      names.set(Number(entry), stat.slice(stat.indexOf('(') + 1, close));
      parents.set(Number(entry), Number(stat.slice(close + 2).split(' ')[1]));
    } catch {
      // The process ended while the list was read.
    }
  }
  const descends = (pid: number): boolean => {
    for (let at = parents.get(pid); at !== undefined && at > 1; at = parents.get(at)) if (at === root) return true;
    return false;
  };
  return [...names].filter(([pid, name]) => name.startsWith('WebKitWebProces') && descends(pid)).map(([pid]) => pid);
}

/** Closes the window as its title bar's close button does: through the window manager. */
function closeWindow(windowId: string): void {
  display.x11('xdotool', ['windowactivate', '--sync', windowId]);
  display.x11('xdotool', ['key', 'alt+F4']);
}

test('closing the main window during a recording asks, then finishes the recording and quits', async () => {
  assert.ok(process.env['VORN_TEST_PULSE'], 'run the end-to-end tests under tools/with_pulse.sh');
  const dataDir = mkdtempSync(join(tmpdir(), 'vorn-shell-data-'));
  const vault = realpathSync(mkdtempSync(join(tmpdir(), 'vorn-shell-vault-')));
  // The built-in recogniser needs no key; the system's sound is what plays into the test sink.
  const settings = { schema: 1, vaultPath: vault, language: 'en-US', asr: { provider: 'local' }, audio: { source: 'system' } };
  writeFileSync(join(dataDir, 'settings.json'), JSON.stringify(settings));
  try {
    await withDesktopHost(dataDir, async (host, bridge) => {
      await pageStarted(bridge);
      const main = await waitForWindow(display, (row) => MAIN_GEOMETRY.test(row));
      display.x11('xdotool', ['key', 'ctrl+alt+k']);
      let audio: string | null = null;
      await until(() => (audio = findFile(vault, 'audio.opus')) !== null, 'the recording to start', 15_000);
      await sleep(2000);

      const from = bridge.events.length;
      closeWindow(main);
      assert.deepEqual(await bridge.nextEvent('vorn:close-request', from), { name: 'vorn:close-request', payload: 'main' });
      // The question opens with the focus on Cancel; Shift+Tab wraps round to its last choice, stop and quit.
      await sleep(2000);
      display.x11('xdotool', ['key', 'shift+Tab', 'Return']);
      const ended = await Promise.race([host.exited, sleep(20_000).then(() => 'still running')]);
      assert.equal(ended, 0, host.output());
      assert.doesNotMatch(host.output(), /exit\.frontend_unresponsive|exit\.wrap_up_failed/);

      const file = audio!;
      const lecture = readLectureDir(dirname(file));
      assert.equal(typeof lecture?.endedAt, 'number', 'the lecture record is closed');
      const bytes = readFileSync(file);
      const lastPage = bytes.lastIndexOf('OggS');
      assert.ok(lastPage >= 0 && (bytes[lastPage + 5]! & 0x04) !== 0, 'the Ogg stream is ended');
      const seconds = Number(
        execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' }),
      );
      assert.ok(seconds >= 1.5, `only ${seconds} s of audio`);
    }, { endsItself: true });
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(vault, { recursive: true, force: true });
  }
});

test('a page that does not answer cannot keep the main window from closing', async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'vorn-shell-data-'));
  try {
    await withDesktopHost(dataDir, async (host, bridge) => {
      const stopped: number[] = [];
      try {
        await pageStarted(bridge);
        const main = await waitForWindow(display, (row) => MAIN_GEOMETRY.test(row));
        // A hung page: its process stops running, the window stays on screen.
        for (const pid of pageProcesses(host.pid)) {
          process.kill(pid, 'SIGSTOP');
          stopped.push(pid);
        }
        assert.ok(stopped.length > 0, 'no page process of the host was found');
        const from = bridge.events.length;
        closeWindow(main);
        await bridge.nextEvent('vorn:close-request', from);
        const ended = await Promise.race([host.exited, sleep(15_000).then(() => 'still running')]);
        assert.equal(ended, 0, host.output());
        assert.match(host.output(), /exit\.frontend_unresponsive[\s\S]*app\.exit/);
      } finally {
        for (const pid of stopped) {
          try {
            process.kill(pid, 'SIGCONT');
          } catch {
            // It ended with the host.
          }
        }
      }
    }, { endsItself: true });
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});
