#!/usr/bin/env bash
# Fails when a host include runs the wrong way. Product code may include its
# own subsystem and the ones below it:
#   core  <-  bridge, store, audio, recognition, shell  <-  app
# Tests (and their helpers and child programs) may also reach the shared test
# helpers in testing/ and the other subsystems beside theirs, to check what
# their code wrote with another subsystem's reader; only app's tests reach app.
set -uo pipefail
cd "$(dirname "$0")/.."

allowed_for() {
  case $1 in
    core) echo "core" ;;
    bridge | store | audio | recognition | shell) echo "core $1" ;;
    testing) echo "core testing" ;;
    app) echo "core bridge store audio recognition shell app" ;;
    *) echo "" ;;
  esac
}

is_test_file() {
  case $1 in
    *_test.cpp | *_fuzz.cpp | *_test_support.h | *test_support.h | */testing/* | *_child.cpp) return 0 ;;
    *) return 1 ;;
  esac
}

failed=0
while IFS= read -r file; do
  folder=$(echo "$file" | cut -d/ -f2)
  allowed=" $(allowed_for "$folder") "
  if is_test_file "$file"; then
    allowed+=" testing bridge store audio recognition shell "
  fi
  while IFS=: read -r line target; do
    subsystem=${target%%/*}
    if [[ "$target" == */* && "$allowed" != *" $subsystem "* ]]; then
      echo "$file:$line: includes \"$target\": $folder must not depend on $subsystem"
      failed=1
    fi
  done < <(grep -n '^#include "' "$file" | sed -E 's/^([0-9]+):#include "([^"]+)".*/\1:\2/')
done < <(git ls-files 'host/*.cpp' 'host/*.h')

if [ "$failed" -ne 0 ]; then
  echo "includes: FAILED"
  exit 1
fi
echo "includes: one way"
