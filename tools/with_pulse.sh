#!/usr/bin/env bash
# Runs a command against a throwaway PulseAudio server with known devices:
#   vorn_speakers   null sink, 48 kHz stereo, the default output
#   vorn_headphones null sink, 44.1 kHz stereo
#   vorn_mic        a microphone (remapped source) fed by whatever is played
#                   into the null sink vorn_mic_feed; the default input
# The server, its runtime folder and home are private and removed afterwards;
# the command sees PULSE_SERVER, VORN_TEST_PULSE=1 and VORN_TEST_PULSE_PID
# (the server's process, for tests that pause it as a loaded machine would).
#
#   tools/with_pulse.sh ctest --test-dir build -L audio --output-on-failure
set -euo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: $0 command [args...]" >&2
  exit 2
fi

# Already inside a test server: nothing more to set up.
if [ -n "${VORN_TEST_PULSE:-}" ]; then
  exec "$@"
fi

for tool in pulseaudio pactl paplay espeak-ng; do
  if ! command -v "$tool" >/dev/null; then
    echo "with_pulse: $tool is missing (packages pulseaudio, pulseaudio-utils, espeak-ng)" >&2
    exit 1
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vorn-pulse.XXXXXX")
mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    # A test that died while pausing the server would leave it deaf to TERM.
    kill -CONT "$server_pid" 2>/dev/null || true
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

socket="$tmp/run/native"
# Anonymous access on a private socket: test clients run with their own HOME
# and so without the server's cookie.
HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
  --log-target=file:"$tmp/server.log" \
  -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
  -L "module-null-sink sink_name=vorn_speakers rate=48000 channels=2" \
  -L "module-null-sink sink_name=vorn_headphones rate=44100 channels=2" \
  -L "module-null-sink sink_name=vorn_mic_feed rate=16000 channels=1" \
  -L "module-remap-source source_name=vorn_mic master=vorn_mic_feed.monitor" &
server_pid=$!
export PULSE_SERVER="unix:$socket"

for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then break; fi
  if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "with_pulse: the PulseAudio server did not come up" >&2
  cat "$tmp/server.log" >&2 || true
  exit 1
fi
pactl set-default-sink vorn_speakers
pactl set-default-source vorn_mic

status=0
VORN_TEST_PULSE=1 VORN_TEST_PULSE_PID="$server_pid" "$@" || status=$?
exit "$status"
