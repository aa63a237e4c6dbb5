#!/usr/bin/env bash
# The voice detector's window against onnxruntime-node (one thread) on the
# same windows of the same audio, in one run: vorn_bench_vad times our forward
# pass and, through tools/vad/bench_onnxruntime.mjs, onnxruntime's
# session.run. Prints both medians per window and their ratio (goal: 0.5 or
# less). Builds nothing.
# Usage: bench/vad_vs_onnxruntime.sh   (build dir: $VORN_BUILD_DIR or ./build)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VORN_BUILD_DIR:-$root/build}"
bin="$build/bench/vorn_bench_vad"
if [[ ! -x $bin ]]; then
  echo "no $bin: build the vorn_bench_vad target first" >&2
  exit 1
fi

json="$("$bin" --benchmark_filter=BM_VadWindow --benchmark_format=json 2>/dev/null)"
node -e '
  const run = JSON.parse(process.argv[1]).benchmarks[0];
  if (run.ratio_vs_onnxruntime === undefined) {
    console.error(`no onnxruntime reference: ${run.label ?? "unknown reason"}`);
    process.exit(1);
  }
  console.log(`vorn VadModel::window      ${run.us_per_window.toFixed(1)} us per window`);
  console.log(`onnxruntime session.run    ${run.onnxruntime_us_per_window.toFixed(1)} us per window`);
  console.log(`ratio_vs_onnxruntime       ${run.ratio_vs_onnxruntime.toFixed(3)}`);
' "$json"
