#!/usr/bin/env bash
# tests/keyring-session.sh [--none] COMMAND [ARGS...]
# Runs COMMAND in a private D-Bus session bus with a real Secret Service: gnome-keyring-daemon
# with a fresh login keyring, unlocked for the test (as a desktop login unlocks it). With
# --none the bus has no Secret Service at all (nothing on it can be activated), as on a PC
# where no keyring runs. HOME and the XDG folders point into a scratch folder, so the test
# never touches the user's own keyring; the folder, the bus and the daemon are gone afterwards.
# The command's exit status is returned.
set -euo pipefail
none=0
if [ "${1:-}" = --none ]; then none=1; shift; fi
[ $# -ge 1 ] || { echo "usage: tests/keyring-session.sh [--none] COMMAND [ARGS...]" >&2; exit 2; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/lanvo-keyring-XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home/.local/share" "$dir/home/.config" "$dir/home/.local/state" "$dir/run"
chmod 700 "$dir/run"
# A session bus of our own with no service folders: only what we start runs on it.
cat >"$dir/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/.local/share" XDG_CONFIG_HOME="$dir/home/.config"
export XDG_STATE_HOME="$dir/home/.local/state" XDG_RUNTIME_DIR="$dir/run" LANVO_KEYRING_SESSION=1
[ "$none" -eq 1 ] && export LANVO_KEYRING_SESSION=none
status=0
dbus-run-session --config-file="$dir/session.conf" -- bash -c '
  set -u
  daemon=""
  if [ "$LANVO_KEYRING_SESSION" = 1 ]; then
    printf "%s" "lanvo-test-login" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    for _ in $(seq 100); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q "boolean true" && break
      sleep 0.05
    done
    daemon=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
      awk "/uint32/ {print \$2}")
    [ -n "$daemon" ] || { echo "keyring-session: the Secret Service did not come up" >&2; exit 3; }
  fi
  status=0
  "$@" || status=$?
  # The daemon we started ends with us, not with the bus whenever it notices.
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
  exit "$status"
' keyring-session "$@" || status=$?
exit "$status"
