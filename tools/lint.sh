#!/usr/bin/env bash
# House rules a machine can check: include directions, clang-format and
# clang-tidy on the host, ESLint and the TypeScript compiler on the web
# interface and browser tests. Needs a configured build/ (compile_commands.json).
#
# clang-tidy reads every product file, except where an earlier run of it on
# this checkout passed (build/.tidy-green holds that commit): then only the
# files changed since, or all of them when a header changed. A fresh clone,
# as CI has, always checks the full set; VORN_TIDY_ALL=1 forces it.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=0
step_started=$SECONDS
step_done() { echo "lint: $1 took $((SECONDS - step_started))s"; step_started=$SECONDS; }

mapfile -t host_files < <(git ls-files 'host/*.cpp' 'host/*.h' 'tools/*.cpp' 'bench/*.cpp' 'bench/*.h')

echo "lint: include directions"
tools/check_includes.sh || failed=1

echo "lint: clang-format (${#host_files[@]} files)"
clang-format-16 --dry-run --Werror "${host_files[@]}" || failed=1
step_done "include directions and clang-format"

# Test sources are left to the compiler's warnings; clang-tidy reads the
# product code.
mapfile -t tidy_files < <(printf '%s\n' "${host_files[@]}" | grep '^host/.*\.cpp$' |
  grep -v -e '_test\.cpp$' -e '_fuzz\.cpp$' -e '/testing/' -e '_child\.cpp$')

green_marker=build/.tidy-green
changed_since_green() {
  local green
  green=$(cat "$green_marker" 2>/dev/null) || return 1
  git cat-file -e "$green^{commit}" 2>/dev/null || return 1
  { git diff --name-only "$green" -- host; git ls-files --others --exclude-standard host; } | sort -u
}
if [ "${VORN_TIDY_ALL:-0}" != 1 ] && changed=$(changed_since_green); then
  if ! grep -q '\.h$' <<<"$changed"; then
    mapfile -t tidy_files < <(printf '%s\n' "${tidy_files[@]}" | grep -Fx -f <(echo "$changed"))
  fi
fi

tidy_failed=0
echo "lint: clang-tidy (${#tidy_files[@]} files)"
if [ "${#tidy_files[@]}" -gt 0 ]; then
  printf '%s\n' "${tidy_files[@]}" |
    xargs -P "$(nproc)" -n 4 clang-tidy-16 -p build --quiet \
      --extra-arg=-std=c++2b --extra-arg=-Wno-unknown-warning-option \
      --extra-arg=-include --extra-arg="$PWD/tools/clang_expected_compat.h" \
      2> >(grep -v -e '^[0-9]* warnings\? generated' -e '^Suppressed' -e '^Use -header-filter' >&2) ||
    tidy_failed=1
fi
if [ "$tidy_failed" -eq 0 ]; then
  git rev-parse HEAD >"$green_marker"
else
  failed=1
fi
step_done "clang-tidy"

echo "lint: eslint and tsc"
npm run --silent lint:web || failed=1
npm run --silent lint:e2e || failed=1
step_done "eslint and tsc"

if [ "$failed" -ne 0 ]; then
  echo "lint: FAILED"
  exit 1
fi
echo "lint: clean"
