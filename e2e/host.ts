import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = fileURLToPath(new URL('..', import.meta.url));
const DEFAULT_BIN = 'build/host/app/vorn';
const START_TIMEOUT_MS = 10_000;
const STOP_TIMEOUT_MS = 5_000;
const LISTENING = /^vorn listening on (\S+)$/;

export interface RunningHost {
  /** The page address with its token, as printed by the host. */
  readonly url: string;
  readonly origin: string;
  readonly port: number;
  readonly token: string;
  readonly home: string;
  readonly dataDir: string;
  /** The host's process id, for tests that find its helper processes. */
  readonly pid: number;
  /** Everything the host printed so far, for failure messages. */
  output(): string;
  /** Resolves with the exit code once the host ended by itself or was stopped. */
  readonly exited: Promise<number | null>;
  /** Kills the host at once, as a crash would (a data folder of the caller's stays). */
  crash(): Promise<void>;
  /** Ends the host with SIGTERM (SIGKILL after 5 s) and gives its exit code. */
  stop(): Promise<number | null>;
}

export function hostExecutable(): string {
  return resolve(REPO_ROOT, process.env['VORN_BIN'] ?? DEFAULT_BIN);
}

export interface HostOptions {
  /** An X display to open the real windows on (with `--print-address`); headless without. */
  readonly display?: string;
  /** A data directory of the caller's, kept when the host stops (for a second start). */
  readonly dataDir?: string;
  readonly env?: NodeJS.ProcessEnv;
  /** Another build of the host (a test or benchmark host) in place of `hostExecutable()`. */
  readonly executable?: string;
}

/** Starts the real host, headless unless given a display, with a fresh home. */
export async function startHost(options: HostOptions = {}): Promise<RunningHost> {
  const bin = options.executable ?? hostExecutable();
  if (!existsSync(bin)) throw new Error(`host executable not found at ${bin}; build it or set VORN_BIN`);

  const home = mkdtempSync(join(tmpdir(), 'vorn-e2e-home-'));
  const dataDir = options.dataDir ?? mkdtempSync(join(tmpdir(), 'vorn-e2e-data-'));
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home, VORN_DATA_DIR: dataDir };
  // The host must see only the fresh home, and no desktop but the one it is given.
  for (const name of ['XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_DOCUMENTS_DIR', 'APPDATA', 'DISPLAY', 'WAYLAND_DISPLAY']) {
    delete env[name];
  }
  Object.assign(env, options.env, options.display ? { DISPLAY: options.display } : {});

  const args = options.display ? ['--print-address'] : ['--headless'];
  const child = spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines: string[] = [];
  const exited = new Promise<number | null>((resolvePromise) =>
    child.once('exit', (code, signal) => {
      if (signal !== null) lines.push(`--- host ended by ${signal} ---\n`);
      resolvePromise(code);
    }),
  );
  child.stderr.setEncoding('utf8').on('data', (chunk: string) => lines.push(chunk));
  // The web view's helper processes may still be writing their caches for a moment.
  const removal = { recursive: true, force: true, maxRetries: 10, retryDelay: 100 };
  const cleanUp = () => {
    rmSync(home, removal);
    if (!options.dataDir) rmSync(dataDir, removal);
  };

  let address: URL;
  try {
    address = new URL(await waitForListening(child, lines));
  } catch (failure) {
    await terminate(child);
    cleanUp();
    throw failure;
  }

  const token = new URLSearchParams(address.hash.slice(1)).get('t') ?? '';
  return {
    url: address.href,
    origin: address.origin,
    port: Number(address.port),
    token,
    home,
    dataDir,
    pid: child.pid!,
    output: () => lines.join(''),
    exited,
    crash: async () => {
      await terminate(child, 'SIGKILL');
      cleanUp();
    },
    stop: async () => {
      const code = await terminate(child);
      cleanUp();
      return code;
    },
  };
}

function waitForListening(child: ChildProcess & { stdout: NodeJS.ReadableStream }, lines: string[]): Promise<string> {
  return new Promise((resolvePromise, reject) => {
    const reader = createInterface({ input: child.stdout });
    const timer = setTimeout(() => fail(`no "vorn listening on" line within ${START_TIMEOUT_MS} ms`), START_TIMEOUT_MS);
    const fail = (why: string) => {
      clearTimeout(timer);
      reject(new Error(`${why}\n--- host output ---\n${lines.join('')}`));
    };
    reader.on('line', (line) => {
      lines.push(`${line}\n`);
      const match = LISTENING.exec(line.trim());
      if (match?.[1]) {
        clearTimeout(timer);
        resolvePromise(match[1]);
      }
    });
    child.once('error', (error) => fail(`host failed to start: ${error.message}`));
    child.once('exit', (code, signal) => fail(`host exited early (code ${code}, signal ${signal})`));
  });
}

async function terminate(child: ChildProcess, signal: NodeJS.Signals = 'SIGTERM'): Promise<number | null> {
  if (child.exitCode !== null || child.signalCode !== null) return child.exitCode;
  const exited = new Promise<number | null>((resolvePromise) => child.once('exit', (code) => resolvePromise(code)));
  child.kill(signal);
  const timer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
  const code = await exited;
  clearTimeout(timer);
  return code;
}
