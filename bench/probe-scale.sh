#!/usr/bin/env bash
# scripts/bench probe-scale [N] [--root]: N planned addresses (default 1000, from 10.77.16.0
# upwards) are checked on the wire in a private lab network; every tenth is held by a plain
# host (an address of the lab's device namespace). The probe runs as an ordinary user
# (nobody, no capabilities) unless --root is given.
# Last line: "probe: T ms for N addresses, H in use found of H".
set -euo pipefail
cd "$(dirname "$0")/.."
n=1000
root=0
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root=1; shift ;;
    [0-9]*) n=$1; shift ;;
    *) echo "probe-scale: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ "$n" -ge 1 ] && [ "$n" -le 60000 ] || { echo "probe-scale: N is 1 to 60000" >&2; exit 2; }
build=${LANVO_BENCH_BUILD:-build/release}
client="$PWD/$build/bench/probe-scale/probe-scale-client"
[ -x "$client" ] || cmake --build "$build" --target probe-scale-client >/dev/null
exec scripts/lab --no-sim -- sh -c '
  n=$1; client=$2; root=$3
  # Every tenth address from 10.77.16.0 is a host on the device link.
  i=0; while [ "$i" -lt "$n" ]; do
    a=$(( (16 << 8) + i )); echo "addr add 10.77.$((a >> 8)).$((a & 255))/16 dev lab0"; i=$((i + 10))
  done | ip -n "$LANVO_LAB_DEVICE_NS" -batch -
  if [ "$root" -eq 1 ]; then exec "$client" "$n" 10.77.16.0; fi
  # The ordinary user cannot read a build under a private home: run a copy from the lab.
  cp "$client" "$LANVO_LAB_DIR/probe-scale-client"
  chmod -R a+rX "$LANVO_LAB_DIR"
  exec setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all \
    "$LANVO_LAB_DIR/probe-scale-client" "$n" 10.77.16.0' probe-scale "$n" "$client" "$root"
