#!/usr/bin/env bash
# Runs every benchmark binary already built under <build>/bench, then the
# benchmarks of the web interface's logic, which run in Node from the source
# tree; builds nothing.
# Usage: bench/run.sh [benchmark flags...]   (build dir: $VORN_BUILD_DIR or ./build)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VORN_BUILD_DIR:-$root/build}"

shopt -s nullglob
found=0
status=0
for bin in "$build"/bench/vorn_bench_*; do
  [[ -f $bin && -x $bin ]] || continue
  found=1
  echo "== $(basename "$bin")"
  # Keep going after a failing binary so one broken benchmark hides no others.
  "$bin" --benchmark_counters_tabular=true "$@" || status=$?
  echo
done

for script in "$root"/bench/*_bench.ts; do
  echo "== $(basename "$script" .ts)"
  (cd "$root" && node --import tsx "$script") || status=$?
  echo
done

if (( found == 0 )); then
  echo "no benchmarks in $build/bench: configure with -DVORN_BUILD_BENCH=ON and build them" >&2
  exit 1
fi
exit "$status"
