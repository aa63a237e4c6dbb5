// The lecture writer's cost per committed line, host append included, and the
// time from a line's commit to its row on disk, over a replayed one-hour
// lecture: 720 sentences (one every 5 s of lecture), each translated while the
// next is spoken, a mark every 40, and the 30 s flush of transcript and record
// every 6 lines. The reference in the same run appends the same rows with one
// bare call each, the least any writer pays. CPU is this process plus the
// host's. Needs the built host; prints, asserts nothing.
//   node --import tsx bench/writer_bench.ts
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startHost, type RunningHost } from '../e2e/host.ts';
import { nodeHost, runWriter, sentence } from '../e2e/lectureWriter.ts';
import { createLecturesGroup, type LecturesGroup } from '../web/src/bridge/files.ts';

const SENTENCES = 720;
const FLUSH_EVERY = 6;
const MARK_EVERY = 40;
/** Replay pace: far above the append time, so each line meets an idle writer as in a lecture. */
const PACE_MS = 15;
const GOAL_P95_MS = 50;

const TICK_MS = 1000 / 100; // USER_HZ on Linux
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const percentile = (values: readonly number[], p: number): number => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))]!;
const text = (i: number) => `Sentence ${i} of the lecture, about as long as a spoken sentence in a lecture hall usually is.`;

/** CPU milliseconds used so far by this process and the host. */
function cpuMs(host: RunningHost): number {
  const fields = readFileSync(`/proc/${host.pid}/stat`, 'utf8').split(') ')[1]!.split(' ');
  const hostTicks = Number(fields[11]) + Number(fields[12]);
  const own = process.cpuUsage();
  return hostTicks * TICK_MS + (own.user + own.system) / 1000;
}

async function referenceRun(host: RunningHost, vault: string): Promise<number> {
  const lectures = createLecturesGroup(nodeHost(host));
  const dir = await lectures.open(vault, 'Bench');
  const before = cpuMs(host);
  for (let i = 0; i < SENTENCES; i += 1) {
    const row = { t: 's', id: `r${i}`, startMs: i * 5000, wallMs: Date.now(), source: text(i), paragraphStart: false };
    await lectures.append(vault, dir, 'sentences.jsonl', JSON.stringify(row));
    await lectures.append(vault, dir, 'sentences.jsonl', JSON.stringify({ t: 'zh', id: `r${i}`, text: `第 ${i} 句的译文。` }));
    await sleep(PACE_MS);
  }
  return cpuMs(host) - before;
}

async function writerRun(host: RunningHost, vault: string): Promise<{ cpu: number; latencies: number[] }> {
  const committedAt = new Map<string, number>();
  const latencies: number[] = [];
  // A line's commit ends when the append carrying its sentence row is answered.
  const watch = (group: LecturesGroup): LecturesGroup => ({
    ...group,
    append: async (v, dir, file, line) => {
      await group.append(v, dir, file, line);
      const done = performance.now();
      for (const [, id] of line.matchAll(/"t":"s","id":"([^"]+)"/g)) {
        const at = committedAt.get(id!);
        if (at !== undefined) latencies.push(done - at);
      }
    },
  });
  const run = runWriter(host, vault, watch);
  run.setState('connecting');
  run.setState('live');
  const before = cpuMs(host);
  for (let i = 0; i < SENTENCES; i += 1) {
    const id = `w${i}`;
    committedAt.set(id, performance.now());
    run.commit(sentence(id, text(i)));
    if (i > 0) run.amend(`w${i - 1}`, { translation: `第 ${i - 1} 句的译文。` });
    if (i % MARK_EVERY === 0) run.amend(id, { bookmarked: true });
    if (i % FLUSH_EVERY === 0) await run.tick();
    await sleep(PACE_MS);
  }
  run.setState('idle');
  await run.tick();
  const cpu = cpuMs(host) - before;
  run.stop();
  if (run.reports.length > 0) throw new Error(`the writer reported ${run.reports.join(', ')}`);
  return { cpu, latencies };
}

async function main(): Promise<void> {
  const host = await startHost();
  const vault = mkdtempSync(join(tmpdir(), 'vorn-bench-writer-'));
  try {
    await referenceRun(host, vault); // warm-up
    const reference = await referenceRun(host, vault);
    const { cpu, latencies } = await writerRun(host, vault);
    const perLine = (ms: number) => `${((ms / SENTENCES) * 1000).toFixed(0)} µs`;
    console.log(`lines                      ${SENTENCES} sentences, translated, a mark every ${MARK_EVERY}, a flush every ${FLUSH_EVERY}`);
    console.log(`CPU per line (this + host) writer ${perLine(cpu)}  bare appends ${perLine(reference)}  ratio ${(cpu / reference).toFixed(2)}`);
    console.log(
      `commit -> row on disk      p50 ${percentile(latencies, 0.5).toFixed(1)} ms  p95 ${percentile(latencies, 0.95).toFixed(1)} ms  (goal p95 <= ${GOAL_P95_MS} ms; rows are appended at commit)`,
    );
  } finally {
    await host.stop();
    rmSync(vault, { recursive: true, force: true });
  }
}

main().catch((failure: unknown) => {
  console.error(failure);
  process.exitCode = 1;
});
