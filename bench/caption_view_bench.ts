// The caption view's cost in the real desktop window, under Xvfb, against a
// minimal WebKitGTK window (build/bench/vorn_minimal_web_view) showing a
// static page of the rows the view renders, in the same run:
//   - start-up: from process start to the window's first draw of the loaded
//     page (build/host/app/vorn logs "window.main_drawn"; the reference
//     prints "reference.drawn"), median of several fresh starts;
//   - streaming: with a 2,000-line lecture loaded, 10 updates a second
//     (partials with live translations, commits, translations) fed into the
//     page's captions store by build/bench/vorn_caption_feed_host: CPU of the
//     WebKit web process(es) and of the whole process tree, and the PSS
//     (/proc/<pid>/smaps_rollup) of the whole tree.
// Each renderer variant (environment of WebKit) runs both sides; a word
// given on the command line runs only the variants whose name holds it.
// Prints; builds nothing.
//   node --import tsx bench/caption_view_bench.ts [variant]
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { sleep, startDisplay, type Display } from '../e2e/display.ts';
import { REPO_ROOT, startHost } from '../e2e/host.ts';

const BUILD = resolve(REPO_ROOT, process.env['VORN_BUILD_DIR'] ?? 'build');
const HOST = join(BUILD, 'host', 'app', 'vorn');
const FEED_HOST = join(BUILD, 'bench', 'vorn_caption_feed_host');
const REFERENCE = join(BUILD, 'bench', 'vorn_minimal_web_view');

const ONLY = process.argv[2];
const LECTURE_LINES = 2000;
const UPDATES_PER_SECOND = 10;
const STARTS = 5;
const WARMUP_MS = 5_000;
const MEASURE_MS = 20_000;
const PSS_SAMPLES = 5;
const DRAW_TIMEOUT_MS = 30_000;
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

// The user's own choice of the DMA-BUF renderer is what the host keeps; the
// reference gets the same.
const DMABUF = process.env['WEBKIT_DISABLE_DMABUF_RENDERER'] ?? '1';
// As built, the host turns WebKit's DMA-BUF renderer off and leaves the
// acceleration policy to WebKit; the variants change one thing for both
// sides. With the DMA-BUF renderer on, WebKit composites on the GPU (Mesa's
// software renderer under Xvfb).
const VARIANTS: ReadonlyArray<{ readonly name: string; readonly env: NodeJS.ProcessEnv }> = [
  { name: 'as built', env: {} },
  { name: 'WEBKIT_DISABLE_DMABUF_RENDERER=0', env: { WEBKIT_DISABLE_DMABUF_RENDERER: '0' } },
  { name: 'WEBKIT_DISABLE_COMPOSITING_MODE=1', env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } },
  { name: 'WEBKIT_SKIA_ENABLE_CPU_RENDERING=1', env: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' } },
];

interface CaptionLine {
  readonly id: string;
  readonly startMs: number;
  readonly wallMs: number;
  readonly source: string;
  readonly translation: string;
  readonly expectTranslation: boolean;
  readonly paragraphStart: boolean;
  readonly speaker: string;
}

const SUBJECTS = ['The membrane', 'Each neuron', 'The signal', 'This channel', 'The gradient', 'Our model'];
const VERBS = ['keeps', 'passes', 'changes', 'restores', 'measures', 'explains'];
const OBJECTS = ['the resting potential', 'a chemical message', 'the sodium current', 'the charge along the axon', 'the threshold we saw before'];
const TAILS = ['within a few milliseconds.', 'as the lecture notes show.', 'when the cell is at rest.', 'in every textbook example.'];
const ZH = ['细胞膜', '神经元', '信号', '通道', '梯度', '模型', '维持', '传递', '改变', '恢复', '静息电位', '化学信息', '钠电流', '阈值'];

/** A lecture of `count` translated sentences, the same on every run. */
function lecture(count: number): CaptionLine[] {
  const base = Date.UTC(2026, 11, 15, 6, 30, 0);
  const pick = <T,>(list: readonly T[], n: number): T => list[n % list.length]!;
  return Array.from({ length: count }, (_, i) => ({
    id: `l${i}`,
    startMs: i * 6000,
    wallMs: base + i * 6000,
    source: `${pick(SUBJECTS, i)} ${pick(VERBS, i * 7)} ${pick(OBJECTS, i * 3)} ${pick(TAILS, i * 5)}`,
    translation: Array.from({ length: 6 }, (_, k) => pick(ZH, i * 11 + k * 5)).join('') + '。',
    expectTranslation: true,
    paragraphStart: i % 7 === 0,
    speaker: String(1 + (Math.floor(i / 5) % 3)),
  }));
}

/** The rows the live view renders of `lines`: the tail from ⌊(n − 60) / 60⌋ × 60. */
function renderedTail(lines: readonly CaptionLine[]): readonly CaptionLine[] {
  return lines.slice(Math.max(0, Math.floor((lines.length - 60) / 60) * 60));
}

const escape = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;');

function staticPage(lines: readonly CaptionLine[]): string {
  const rows = lines
    .map((line) => `<div class="row"><time>${new Date(line.wallMs).toISOString().slice(11, 19)}</time><p>${escape(line.source)}</p><p class="tr">${escape(line.translation)}</p></div>`)
    .join('\n');
  return `<!doctype html><html><head><meta charset="utf-8"><title>reference</title><style>
body { margin: 0; background: #1b1d21; color: #e8e8e8; font: 18px sans-serif; }
main { height: 100vh; overflow-y: auto; padding: 0 48px; }
.row { padding: 8px 0; } time { color: #888; font-size: 12px; } p { margin: 2px 0; } .tr { color: #9ab; }
</style></head><body><main>${rows}</main></body></html>`;
}

interface Proc {
  readonly pid: number;
  readonly ppid: number;
  readonly name: string;
  readonly ticks: number;
}

function processes(): Proc[] {
  const found: Proc[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const fields = stat.slice(close + 2).split(' ');
      found.push({
        pid: Number(entry),
        ppid: Number(fields[1]),
        name: stat.slice(stat.indexOf('(') + 1, close),
        ticks: Number(fields[11]) + Number(fields[12]),
      });
    } catch {
      // The process ended while the list was read.
    }
  }
  return found;
}

/** `root` and every process below it. */
function tree(root: number): Proc[] {
  const all = processes();
  const inside = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const proc of all) {
      if (!inside.has(proc.pid) && inside.has(proc.ppid)) {
        inside.add(proc.pid);
        grew = true;
      }
    }
  }
  return all.filter((proc) => inside.has(proc.pid));
}

const isWebProcess = (proc: Proc) => proc.name.startsWith('WebKitWebProces');
const isNetworkProcess = (proc: Proc) => proc.name.startsWith('WebKitNetworkP');

/** The parts of a tree reported one by one: the program itself and WebKit's helpers. */
const PARTS: ReadonlyArray<{ readonly name: string; readonly holds: (proc: Proc, root: number) => boolean }> = [
  { name: 'program', holds: (proc, root) => proc.pid === root },
  { name: 'web process', holds: isWebProcess },
  { name: 'network process', holds: isNetworkProcess },
];

function pssKb(pid: number): number {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

interface Load {
  /** CPU of the WebKit web process(es), % of one core. */
  readonly webCpu: number;
  /** CPU of the whole tree, % of one core. */
  readonly treeCpu: number;
  /** Mean PSS of the whole tree, MiB. */
  readonly pssMib: number;
  /** CPU (% of one core) and PSS (MiB, at the end) of each of PARTS. */
  readonly parts: ReadonlyArray<{ readonly name: string; readonly cpu: number; readonly pssMib: number }>;
}

/** CPU and PSS of the tree below `root` over MEASURE_MS. */
async function measureLoad(root: number): Promise<Load> {
  const ticksOf = (procs: Proc[]) => procs.reduce((sum, proc) => sum + proc.ticks, 0);
  const before = tree(root);
  const started = performance.now();
  const pss: number[] = [];
  for (let i = 0; i < PSS_SAMPLES; i += 1) {
    await sleep(MEASURE_MS / PSS_SAMPLES);
    pss.push(tree(root).reduce((sum, proc) => sum + pssKb(proc.pid), 0));
  }
  const after = tree(root);
  const seconds = (performance.now() - started) / 1000;
  const percent = (ticks: number) => (100 * ticks) / CLOCK_TICKS / seconds;
  // Only processes that lived through the whole window count; none should end.
  const delta = (select: (proc: Proc) => boolean) =>
    ticksOf(after.filter(select)) - ticksOf(before.filter((proc) => select(proc) && after.some((late) => late.pid === proc.pid)));
  return {
    webCpu: percent(delta(isWebProcess)),
    treeCpu: percent(delta(() => true)),
    pssMib: pss.reduce((sum, kb) => sum + kb, 0) / pss.length / 1024,
    parts: PARTS.map(({ name, holds }) => ({
      name,
      cpu: percent(delta((proc) => holds(proc, root))),
      pssMib: after.filter((proc) => holds(proc, root)).reduce((sum, proc) => sum + pssKb(proc.pid), 0) / 1024,
    })),
  };
}

async function waitFor(found: () => boolean, what: string): Promise<void> {
  const deadline = performance.now() + DRAW_TIMEOUT_MS;
  while (!found()) {
    if (performance.now() > deadline) throw new Error(`no ${what} within ${DRAW_TIMEOUT_MS} ms`);
    await sleep(5);
  }
}

interface Running {
  readonly pid: number;
  /** Milliseconds from the spawn to the first draw of the page. */
  readonly drawnMs: number;
  readonly output: () => string;
  readonly stop: () => Promise<void>;
}

async function startReference(display: Display, page: string, env: NodeJS.ProcessEnv): Promise<Running> {
  const home = mkdtempSync(join(tmpdir(), 'vorn-bench-reference-'));
  const started = performance.now();
  const child = spawn(REFERENCE, [page], {
    env: { PATH: process.env['PATH'], HOME: home, DISPLAY: display.name, WEBKIT_DISABLE_DMABUF_RENDERER: DMABUF, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const lines: string[] = [];
  let drawnAt = 0;
  createInterface({ input: child.stderr }).on('line', (line) => {
    lines.push(line);
    if (line === 'reference.drawn' && drawnAt === 0) drawnAt = performance.now();
  });
  const exited = new Promise<void>((done) => child.once('exit', () => done()));
  const stop = async () => {
    child.kill('SIGTERM');
    await exited;
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  try {
    await waitFor(() => drawnAt !== 0, '"reference.drawn" from the reference window');
  } catch (failure) {
    await stop();
    throw new Error(`${String(failure)}\n${lines.join('\n')}`);
  }
  return { pid: child.pid ?? -1, drawnMs: drawnAt - started, output: () => lines.join('\n'), stop };
}

/** A fresh data folder whose settings name a vault, so the page opens on the live view. */
function dataFolder(vault: string): string {
  const dataDir = mkdtempSync(join(tmpdir(), 'vorn-bench-data-'));
  writeFileSync(join(dataDir, 'settings.json'), JSON.stringify({ schema: 1, vaultPath: vault, theme: 'graphite-dark', language: 'en-US' }));
  return dataDir;
}

async function startDesktopHost(display: Display, executable: string, vault: string, env: NodeJS.ProcessEnv): Promise<Running> {
  const dataDir = dataFolder(vault);
  const started = performance.now();
  const host = await startHost({ display: display.name, executable, dataDir, env }).catch((failure: unknown) => {
    rmSync(dataDir, { recursive: true, force: true });
    throw failure;
  });
  const stop = async () => {
    await host.stop();
    rmSync(dataDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  try {
    await waitFor(() => host.output().includes('window.main_drawn'), '"window.main_drawn" from the host');
  } catch (failure) {
    await stop();
    throw new Error(`${String(failure)}\n${host.output()}`);
  }
  const drawnMs = performance.now() - started;
  return { pid: host.pid, drawnMs, output: host.output, stop };
}

const median = (values: readonly number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

/** The latest "bench.feed lines=<n> updates=<n>" in the host's output. */
function feedCounts(output: string): { lines: number; updates: number } | null {
  const all = [...output.matchAll(/bench\.feed lines=(\d+) updates=(\d+)/g)];
  const last = all.at(-1);
  return last ? { lines: Number(last[1]), updates: Number(last[2]) } : null;
}

async function streamingLoad(display: Display, lecturePath: string, vault: string, env: NodeJS.ProcessEnv) {
  const host = await startDesktopHost(display, FEED_HOST, vault, {
    ...env,
    VORN_BENCH_LECTURE: lecturePath,
    VORN_BENCH_RATE: String(UPDATES_PER_SECOND),
  });
  try {
    await waitFor(() => feedCounts(host.output()) !== null, 'caption feed in the page');
    await sleep(WARMUP_MS);
    const fed = feedCounts(host.output())!;
    const started = performance.now();
    const load = await measureLoad(host.pid);
    const seconds = (performance.now() - started) / 1000;
    const end = feedCounts(host.output())!;
    return { load, updatesPerSecond: (end.updates - fed.updates) / seconds, lines: end.lines };
  } finally {
    await host.stop();
  }
}

async function idleReference(display: Display, page: string, env: NodeJS.ProcessEnv): Promise<Load> {
  const reference = await startReference(display, page, env);
  try {
    await sleep(WARMUP_MS);
    return await measureLoad(reference.pid);
  } finally {
    await reference.stop();
  }
}

const fixed = (value: number, digits = 1) => value.toFixed(digits);

async function main(): Promise<void> {
  const work = mkdtempSync(join(tmpdir(), 'vorn-bench-captions-'));
  const display = await startDisplay();
  try {
    const lines = lecture(LECTURE_LINES);
    const lecturePath = join(work, 'lecture.json');
    const pagePath = join(work, 'reference.html');
    const vault = join(work, 'vault');
    mkdirSync(vault);
    writeFileSync(lecturePath, JSON.stringify(lines));
    writeFileSync(pagePath, staticPage(renderedTail(lines)));
    console.log(`caption view: ${LECTURE_LINES}-line lecture, ${UPDATES_PER_SECOND} updates/s, ${renderedTail(lines).length} rows in the reference page; Xvfb, ${CLOCK_TICKS} ticks/s`);

    for (const variant of VARIANTS.filter((each) => ONLY === undefined || each.name.includes(ONLY))) {
      console.log(`\n-- renderer: ${variant.name}`);
      const hostStarts: number[] = [];
      const referenceStarts: number[] = [];
      for (let i = 0; i < STARTS; i += 1) {
        const reference = await startReference(display, pagePath, variant.env);
        referenceStarts.push(reference.drawnMs);
        await reference.stop();
        const host = await startDesktopHost(display, HOST, vault, variant.env);
        hostStarts.push(host.drawnMs);
        await host.stop();
      }
      const hostStart = median(hostStarts);
      const referenceStart = median(referenceStarts);
      console.log(
        `start to page drawn, median of ${STARTS}: host ${fixed(hostStart, 0)} ms, reference ${fixed(referenceStart, 0)} ms, ratio ${fixed(hostStart / referenceStart, 2)} (goal <= 1.2)`,
      );

      const reference = await idleReference(display, pagePath, variant.env);
      const streaming = await streamingLoad(display, lecturePath, vault, variant.env);
      const { load } = streaming;
      console.log(
        `streaming (${fixed(streaming.updatesPerSecond)} updates/s reached, ${streaming.lines} lines): web process CPU ${fixed(load.webCpu)} % of a core (goal <= 10), reference ${fixed(reference.webCpu)} %; whole tree ${fixed(load.treeCpu)} %, reference ${fixed(reference.treeCpu)} %`,
      );
      console.log(
        `PSS of the process tree: host ${fixed(load.pssMib)} MiB, reference ${fixed(reference.pssMib)} MiB, ratio ${fixed(load.pssMib / reference.pssMib, 2)} (goal <= 1.10)`,
      );
      const byPart = (of: Load) => of.parts.map((part) => `${part.name} ${fixed(part.cpu)} % ${fixed(part.pssMib)} MiB`).join(', ');
      console.log(`by process, host: ${byPart(load)}`);
      console.log(`by process, reference: ${byPart(reference)}`);
    }
  } finally {
    display.stop();
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((failure: unknown) => {
  console.error(failure);
  process.exitCode = 1;
});
