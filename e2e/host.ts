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
  /** Everything the host printed so far, for failure messages. */
  output(): string;
  /** Kills the host at once, as a crash would, leaving its folders for a later host. */
  crash(): Promise<void>;
  stop(): Promise<void>;
}

export function hostExecutable(): string {
  return resolve(REPO_ROOT, process.env['VORN_BIN'] ?? DEFAULT_BIN);
}

/** Starts the real host in headless mode with a fresh home and data directory. */
export async function startHost(): Promise<RunningHost> {
  const bin = hostExecutable();
  if (!existsSync(bin)) throw new Error(`host executable not found at ${bin}; build it or set VORN_BIN`);

  const home = mkdtempSync(join(tmpdir(), 'vorn-e2e-home-'));
  const dataDir = mkdtempSync(join(tmpdir(), 'vorn-e2e-data-'));
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home, VORN_DATA_DIR: dataDir };
  // The host must see only the fresh home, and no desktop at all.
  for (const name of ['XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_DOCUMENTS_DIR', 'APPDATA', 'DISPLAY', 'WAYLAND_DISPLAY']) {
    delete env[name];
  }

  const child = spawn(bin, ['--headless'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines: string[] = [];
  child.stderr.setEncoding('utf8').on('data', (chunk: string) => lines.push(chunk));
  const cleanUp = () => {
    rmSync(home, { recursive: true, force: true });
    rmSync(dataDir, { recursive: true, force: true });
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
    output: () => lines.join(''),
    crash: () => terminate(child, 'SIGKILL'),
    stop: async () => {
      await terminate(child);
      cleanUp();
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

async function terminate(child: ChildProcess, signal: NodeJS.Signals = 'SIGTERM'): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((resolvePromise) => child.once('exit', () => resolvePromise()));
  child.kill(signal);
  const timer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
  await exited;
  clearTimeout(timer);
}
