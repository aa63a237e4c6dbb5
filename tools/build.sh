#!/usr/bin/env bash
# Configures and builds the host (with the web interface compiled in), its
# tests and benchmarks into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
if [ ! -f build/build.ninja ]; then
  # ccache, when installed, makes rebuilds of unchanged files free; a fresh
  # machine compiles everything either way.
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
configured=$SECONDS
ninja -C build -j"$(nproc)"
echo "build: configure $((configured - started))s, compile $((SECONDS - configured))s"
