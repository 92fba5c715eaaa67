#!/usr/bin/env bash
# scripts/bench probe-scale [N] [--root]: N planned addresses (default 1000, from 10.77.16.0
# upwards) are checked on the wire in a private lab network; every tenth is held by a plain
# host (an address of the lab's device namespace). The probe runs as an ordinary user
# (nobody, no capabilities) unless --root is given.
# Beside it, on the same lab and the same addresses, Debian's arp-scan does the same work as
# root on the lab's client link, at its default rate and at -B 100M (each its own figure).
# Last line: "probe: T ms for N addresses, H in use found of H; arp-scan T1 ms (default),
# T2 ms (100M)".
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
command -v arp-scan >/dev/null || { echo "probe-scale: arp-scan is missing: run scripts/install-deps" >&2; exit 2; }
build=${LANVO_BENCH_BUILD:-build/release}
client="$PWD/$build/bench/probe-scale/probe-scale-client"
[ -x "$client" ] || cmake --build "$build" --target probe-scale-client >/dev/null
exec scripts/lab --no-sim -- bash -c '
  set -euo pipefail
  n=$1; client=$2; root=$3
  . "$4"
  addr() { local a=$(( (16 << 8) + $1 )); echo "10.77.$((a >> 8)).$((a & 255))"; }
  # Every tenth address from 10.77.16.0 is a host on the device link.
  i=0; while [ "$i" -lt "$n" ]; do
    echo "addr add $(addr "$i")/16 dev lab0"; i=$((i + 10))
  done | ip -n "$LANVO_LAB_DEVICE_NS" -batch -
  # The planned addresses, for arp-scan, and the held ones, to count what it found.
  i=0; while [ "$i" -lt "$n" ]; do addr "$i"; i=$((i + 1)); done >"$LANVO_LAB_DIR/targets"
  i=0; while [ "$i" -lt "$n" ]; do addr "$i"; i=$((i + 10)); done | sort >"$LANVO_LAB_DIR/held"
  held=$(wc -l <"$LANVO_LAB_DIR/held")

  status=0
  if [ "$root" -eq 1 ]; then
    "$client" "$n" 10.77.16.0 >"$LANVO_LAB_DIR/lanvo.out" || status=$?
  else
    # The ordinary user cannot read a build under a private home: run a copy from the lab.
    cp "$client" "$LANVO_LAB_DIR/probe-scale-client"
    chmod -R a+rX "$LANVO_LAB_DIR"
    setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all \
      "$LANVO_LAB_DIR/probe-scale-client" "$n" 10.77.16.0 >"$LANVO_LAB_DIR/lanvo.out" || status=$?
  fi
  # Everything but its summary line, which the last line below carries on.
  sed "\$d" "$LANVO_LAB_DIR/lanvo.out"
  lanvo=$(tail -n 1 "$LANVO_LAB_DIR/lanvo.out")

  # arp-scan on the lab client link only, over the same addresses: its time, and the held
  # addresses among the hosts it reports (answers from other addresses would be a fault).
  peer() {
    local name=$1; shift
    local start end ms found other
    start=$(date +%s%N)
    arp-scan --interface="$LANVO_LAB_CLIENT_IF" --file="$LANVO_LAB_DIR/targets" --plain --quiet \
      "$@" >"$LANVO_LAB_DIR/$name.out" 2>"$LANVO_LAB_DIR/$name.err" || {
        echo "probe-scale: arp-scan $*: $(tail -n 1 "$LANVO_LAB_DIR/$name.err")" >&2; return 1; }
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    cut -f1 "$LANVO_LAB_DIR/$name.out" | sort -u >"$LANVO_LAB_DIR/$name.found"
    found=$(comm -12 "$LANVO_LAB_DIR/held" "$LANVO_LAB_DIR/$name.found" | wc -l)
    other=$(comm -13 "$LANVO_LAB_DIR/held" "$LANVO_LAB_DIR/$name.found" | wc -l)
    echo "arp-scan ($name): $ms ms, $found in use found of $held, $other others reported"
    figure "arp-scan-$name" "$ms" ms lower
    figure "arp-scan-$name-found" "$found" hosts higher "= $held"
    eval "ms_$name=$ms"
  }
  peer default || status=1
  peer 100M --bandwidth=100M || status=1
  echo "$lanvo; arp-scan ${ms_default:-?} ms (default), ${ms_100M:-?} ms (100M)"
  exit "$status"' probe-scale "$n" "$client" "$root" "$PWD/bench/figure.sh"
