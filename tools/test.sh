#!/usr/bin/env bash
# Sets up, builds and runs every suite: lint, host unit tests, the Secret
# Service tests in a private D-Bus session, the audio tests against a private
# PulseAudio server, the bounded fuzz run, web unit tests and the browser and
# desktop end-to-end tests.
# Every suite runs even when an earlier one fails; the exit code is non-zero
# when any failed.
set -uo pipefail
cd "$(dirname "$0")/.."

# Where the time goes, printed at the end: one line per step.
timings=()
timed() {
  local name=$1 start=$SECONDS status
  shift
  "$@"
  status=$?
  timings+=("$(printf '%6ds  %s' $((SECONDS - start)) "$name")")
  return $status
}

print_timings() {
  echo
  echo "time per step:"
  printf '  %s\n' "${timings[@]}"
  printf '  %6ds  total\n' "$SECONDS"
}

timed "setup (packages, npm)" tools/setup.sh || exit 1
timed "build (configure, compile)" tools/build.sh || exit 1

failures=()
suite() {
  local name=$1
  shift
  echo
  echo "=== $name"
  if ! timed "$name" "$@"; then failures+=("$name"); fi
}

fuzz() {
  if [ ! -f build-fuzz/build.ninja ]; then
    CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DVORN_FUZZ=ON -DVORN_BUILD_TESTS=OFF \
      -DVORN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || return 1
  fi
  ninja -C build-fuzz -j"$(nproc)" >/dev/null || return 1
  ctest --test-dir build-fuzz -L fuzz --output-on-failure
}

suite "lint" tools/lint.sh
suite "host unit tests" ctest --test-dir build -L unit -j"$(nproc)" --output-on-failure
suite "host keyring tests" tools/with_keyring.sh ctest --test-dir build -L keyring --output-on-failure
suite "host audio tests" tools/with_pulse.sh ctest --test-dir build -L audio --output-on-failure
suite "fuzz" fuzz
suite "web unit tests" npm run --silent test:web
suite "end-to-end tests" tools/with_pulse.sh tools/with_keyring.sh npm run --silent test:e2e

print_timings
echo
if [ "${#failures[@]}" -ne 0 ]; then
  echo "FAILED suites: ${failures[*]}"
  exit 1
fi
echo "all suites passed"
