#!/usr/bin/env bash
# Installs everything vorn needs to build, run and test on Debian 12: the
# Debian packages (only those missing) and the npm dependencies (only when the
# lock file changed). Safe to run again; quick when nothing is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git
  libboost-dev nlohmann-json3-dev libssl-dev libglib2.0-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libx11-dev
  libcurl4-openssl-dev libre2-dev libsecret-1-dev
  libpulse-dev libopus-dev libogg-dev
  # the built-in offline recogniser, its English model and its recordings
  # with transcripts for the tests and the benchmark
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us pocketsphinx-testdata
  # the interface's default language and the vault's folder names are Chinese
  fonts-noto-cjk
  # tests, benchmarks, fuzzing, lint
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev clang-tidy-16 clang-format-16
  # desktop and browser tests (openbox: a window manager that minimises)
  xvfb xauth x11-utils imagemagick chromium dbus-x11 xdotool openbox
  # a private D-Bus session with a real Secret Service for the secrets tests
  dbus gnome-keyring libglib2.0-bin
  # a private audio server, speech to play into it, and a decoder to check
  # recordings; libsoxr is the resampler benchmark's reference
  pulseaudio pulseaudio-utils espeak-ng ffmpeg libsoxr-dev
)

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing_packages() {
  local package
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      echo "$package"
  done
}

install_packages() {
  local missing
  mapfile -t missing < <(missing_packages)
  [ "${#missing[@]}" -eq 0 ] && return
  echo "setup: installing ${missing[*]}"
  sudo_if_needed apt-get update -q
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
}

# Vite and the test runners need Node.js 20.19 or newer; Debian 12's own
# nodejs is older, so an older one is reported rather than silently used.
check_node() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -q nodejs npm
  fi
  node -e '
    const [major, minor] = process.versions.node.split(".").map(Number);
    if (major < 20 || (major === 20 && minor < 19)) {
      console.error(`setup: Node.js ${process.versions.node} is too old; vorn needs 20.19 or newer`);
      process.exit(1);
    }'
}

install_npm_dependencies() {
  # npm writes its own copy of the lock file into node_modules after a
  # complete install; when it matches, nothing changed.
  if [ -f node_modules/.package-lock.json ] &&
     [ node_modules/.package-lock.json -nt package-lock.json ]; then
    return
  fi
  echo "setup: installing npm dependencies"
  # onnxruntime-node bundles its CPU binaries; its install script would only
  # fetch GPU ones, which nothing here uses.
  ONNXRUNTIME_NODE_INSTALL=skip npm ci --no-audit --no-fund --loglevel=error
}

started=$SECONDS
install_packages
check_node
packages_done=$SECONDS
install_npm_dependencies
echo "setup: packages $((packages_done - started))s, npm $((SECONDS - packages_done))s"
