#!/usr/bin/env bash
# Runs a command against a throwaway Secret Service: a private D-Bus session
# (dbus-run-session) with gnome-keyring-daemon serving an unlocked login
# keyring as the default collection. HOME and the XDG folders point into a
# temporary folder, so no real user's keyring is read or written; everything
# is removed afterwards. The command sees VORN_TEST_KEYRING=1.
#
#   tools/with_keyring.sh build/host/store/vorn_secret_tests
#   tools/with_keyring.sh ctest --test-dir build -L keyring --output-on-failure
#
# Running it inside itself just runs the command in the existing session.
set -euo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: $0 command [args...]" >&2
  exit 2
fi

secrets_call() {
  gdbus call --session --dest org.freedesktop.secrets --object-path "$1" --method "$2" "${@:3}"
}

# Asks the bus itself, which does not start the service on demand: an
# activated daemon would race the one started here.
name_owned() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets
}

collection_locked() {
  gdbus call --session --dest org.freedesktop.secrets --object-path "$1" \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked
}

# Inside the private session: start and unlock the keyring, run the command.
inside_session() {
  local keyring_pid="" status=0
  stop_keyring() {
    if [ -n "$keyring_pid" ]; then
      kill "$keyring_pid" 2>/dev/null || true
      wait "$keyring_pid" 2>/dev/null || true
    fi
  }
  trap stop_keyring EXIT

  # The password guards only this throwaway keyring. --unlock creates the
  # login keyring with it when there is none. No display: the daemon must
  # never put up a prompt on the user's screen.
  printf '%s' "vorn-test-keyring" |
    env -u DISPLAY -u WAYLAND_DISPLAY gnome-keyring-daemon --foreground --unlock \
      --components=secrets >"$VORN_KEYRING_TMP/daemon.env" 2>"$VORN_KEYRING_TMP/daemon.log" &
  keyring_pid=$!

  local login=/org/freedesktop/secrets/collection/login ready=""
  for _ in $(seq 100); do
    if [[ "$(name_owned 2>/dev/null)" == *true* &&
      "$(collection_locked "$login" 2>/dev/null)" == *false* ]]; then
      ready=1
      break
    fi
    if ! kill -0 "$keyring_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ -z "$ready" ]; then
    echo "with_keyring: the keyring did not come up unlocked" >&2
    cat "$VORN_KEYRING_TMP/daemon.log" >&2 || true
    exit 1
  fi

  # libsecret stores into the "default" alias; make sure it names the login
  # collection.
  if [[ "$(secrets_call /org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias \
    default)" != *"'$login'"* ]]; then
    secrets_call /org/freedesktop/secrets org.freedesktop.Secret.Service.SetAlias default "$login" \
      >/dev/null
  fi

  VORN_TEST_KEYRING=1 "$@" || status=$?
  exit "$status"
}

if [ "${VORN_KEYRING_STAGE:-}" = "inside" ]; then
  unset VORN_KEYRING_STAGE
  inside_session "$@"
fi

# Already inside a test keyring: nothing more to set up.
if [ -n "${VORN_TEST_KEYRING:-}" ]; then
  exec "$@"
fi

for tool in dbus-run-session gnome-keyring-daemon gdbus; do
  if ! command -v "$tool" >/dev/null; then
    echo "with_keyring: $tool is missing (packages dbus, gnome-keyring, libglib2.0-bin)" >&2
    exit 1
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vorn-keyring.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/run"
chmod 700 "$tmp/run"

status=0
env -u GNOME_KEYRING_CONTROL -u SSH_AUTH_SOCK \
  HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
  XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run" \
  VORN_KEYRING_TMP="$tmp" VORN_KEYRING_STAGE=inside \
  dbus-run-session -- "$(readlink -f "$0")" "$@" || status=$?
exit "$status"
