#!/usr/bin/env bash
# House rules a machine can check: include directions, clang-format and
# clang-tidy on the host, ESLint and the TypeScript compiler on the web
# interface and browser tests.
# Needs a configured build/ (compile_commands.json).
set -uo pipefail
cd "$(dirname "$0")/.."

failed=0
mapfile -t host_files < <(git ls-files 'host/*.cpp' 'host/*.h' 'tools/*.cpp' 'bench/*.cpp' 'bench/*.h')

echo "lint: include directions"
tools/check_includes.sh || failed=1

echo "lint: clang-format (${#host_files[@]} files)"
clang-format-16 --dry-run --Werror "${host_files[@]}" || failed=1

# Test sources are left to the compiler's warnings; clang-tidy reads the
# product code.
mapfile -t tidy_files < <(printf '%s\n' "${host_files[@]}" | grep '^host/.*\.cpp$' |
  grep -v -e '_test\.cpp$' -e '_fuzz\.cpp$' -e '/testing/')
echo "lint: clang-tidy (${#tidy_files[@]} files)"
printf '%s\n' "${tidy_files[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy-16 -p build --quiet \
    --extra-arg=-std=c++2b --extra-arg=-Wno-unknown-warning-option \
    --extra-arg=-include --extra-arg="$PWD/tools/clang_expected_compat.h" \
    2> >(grep -v -e '^[0-9]* warnings\? generated' -e '^Suppressed' -e '^Use -header-filter' >&2) ||
  failed=1

echo "lint: eslint and tsc"
npm run --silent lint:web || failed=1
npm run --silent lint:e2e || failed=1

if [ "$failed" -ne 0 ]; then
  echo "lint: FAILED"
  exit 1
fi
echo "lint: clean"
