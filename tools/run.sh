#!/usr/bin/env bash
# Sets up, builds and starts vorn. Without a display it runs headless and
# prints the address to open in a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh
exec build/host/app/vorn "$@"
