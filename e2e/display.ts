// A private X display for the desktop tests: Xvfb at 1920 x 1080, optionally
// with a window manager (openbox) so that minimising a window means what it
// does on a desktop, and the X tools run against it.
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';

export interface Display {
  /** ":<n>", for the DISPLAY variable of programs started on it. */
  readonly name: string;
  /** Runs an X tool (xwininfo, xdotool, import, ...) on this display and gives its output. */
  x11(command: string, args: string[]): string;
  stop(): void;
}

export const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startDisplay(options: { windowManager?: boolean } = {}): Promise<Display> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const name = await new Promise<string>((resolve, reject) => {
    const fd = xvfb.stdio[3] as NodeJS.ReadableStream;
    fd.setEncoding('utf8');
    fd.once('data', (chunk: string) => resolve(`:${chunk.trim()}`));
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  let manager: ChildProcess | undefined;
  if (options.windowManager) {
    manager = spawn('openbox', [], { env: { ...process.env, DISPLAY: name }, stdio: 'ignore' });
    await sleep(500);
  }
  return {
    name,
    x11: (command, args) => execFileSync(command, args, { env: { ...process.env, DISPLAY: name }, encoding: 'utf8' }),
    stop: () => {
      manager?.kill('SIGTERM');
      xvfb.kill('SIGTERM');
    },
  };
}

/** The id of the top-level window titled "vorn" that `matches` accepts, once it is viewable. */
export async function waitForWindow(display: Display, matches: (row: string) => boolean, timeoutMs = 15_000): Promise<string> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    // Other windows carry the name too (the tray's fallback icon, GTK's leader window).
    const ids = display
      .x11('xwininfo', ['-root', '-tree'])
      .split('\n')
      .filter((row) => row.includes('"vorn"') && matches(row))
      .map((row) => row.trim().split(/\s+/)[0] ?? '');
    const viewable = ids.find((id) => id !== '' && display.x11('xwininfo', ['-id', id]).includes('IsViewable'));
    if (viewable) return viewable;
    await sleep(200);
  }
  throw new Error(`no viewable "vorn" window:\n${display.x11('xwininfo', ['-root', '-tree'])}`);
}
