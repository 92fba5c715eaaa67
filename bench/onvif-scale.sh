#!/usr/bin/env bash
# scripts/bench onvif-scale [N] [--unprivileged] [--two-links]: N simulated ONVIF devices
# (default 1000, ONVIF only) in a private lab network, found by Lanvo's scan
# (lanvo-cli scan --onvif, one window) and by Debian's onvif-util -a, alternating, three
# times each.
#   --unprivileged  Lanvo runs as an ordinary user (nobody) with every scan socket's receive
#                   buffer capped at 212,992 bytes (ZebpScanReceiveBuffer), as on a stock
#                   desktop
#   --two-links     the PC has two links and the devices sit behind the one without the
#                   default route (scripts/lab --setup uplink: Wi-Fi uplink beside the camera
#                   switch); without it the devices' link carries the default route
#                   (--setup routed), the only set-up onvif-util can probe at all
# Each run prints its count and time; the last line sums up the last of the three:
#   onvif: Lanvo found F of N in T ms; onvif-util found F2 of N in T2 ms
set -euo pipefail
cd "$(dirname "$0")/.."
n=1000
unprivileged=0
setup=routed
while [ $# -gt 0 ]; do
  case "$1" in
    --unprivileged) unprivileged=1; shift ;;
    --two-links) setup=uplink; shift ;;
    [0-9]*) n=$1; shift ;;
    *) echo "onvif-scale: unknown argument $1" >&2; exit 2 ;;
  esac
done
command -v onvif-util >/dev/null || { echo "onvif-scale: onvif-util is not installed (onvif-tools)" >&2; exit 2; }
build=${LANVO_BENCH_BUILD:-build/release}
cli="$PWD/$build/tools/cli/lanvo-cli"
zebsim="$PWD/$build/tools/zebsim/zebsim"
[ -x "$cli" ] && [ -x "$zebsim" ] || cmake --build "$build" --target lanvo-cli zebsim >/dev/null
# Every device's MAC lands in the PC's neighbour table: the kernel's default of 1,024 entries
# for the whole machine would stop short (only ever raised here, never lowered).
need=$((2 * n + 1024))
if [ "$(cat /proc/sys/net/ipv4/neigh/default/gc_thresh3)" -lt "$need" ]; then
  sysctl -qw net.ipv4.neigh.default.gc_thresh3="$need" net.ipv4.neigh.default.gc_thresh2="$need" ||
    echo "onvif-scale: the ARP table holds $(cat /proc/sys/net/ipv4/neigh/default/gc_thresh3) entries" >&2
fi
exec scripts/lab --devices "$n" --setup "$setup" --zebsim "$zebsim" --zebsim-args "--set onvif=only" \
  -- bash -c '
    set -uo pipefail
    n=$1 cli=$2 unprivileged=$3
    dir=$LANVO_LAB_DIR/onvif-scale
    mkdir -p "$dir/registry/HKLM/Software/Tovrin/Nivex"
    run=("$cli")
    if [ "$unprivileged" -eq 1 ]; then
      printf "\"ZebpScanReceiveBuffer\"=dword:00034000\n" >"$dir/registry/HKLM/Software/Tovrin/Nivex/.values"
      cp "$cli" "$dir/lanvo-cli"
      chmod a+rX "$LANVO_LAB_DIR"; chmod -R a+rwX "$dir"
      run=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all
           env LANVO_REGISTRY_MACHINE="$dir/registry" HOME="$dir" "$dir/lanvo-cli")
    fi
    now() { date +%s%3N; }
    for round in 1 2 3; do
      t0=$(now)
      "${run[@]}" scan --onvif --format json >"$dir/lanvo.json" 2>"$dir/lanvo.err"
      t1=$(now)
      found=$(jq "[.[] | select(.protocols == [\"onvif\"])] | length" "$dir/lanvo.json" 2>/dev/null || echo 0)
      lanvoMs=$((t1 - t0))
      [ -s "$dir/lanvo.err" ] && sed "s/^/  /" "$dir/lanvo.err"
      echo "round $round: Lanvo found $found of $n in $lanvoMs ms"
      t0=$(now)
      timeout 60 onvif-util -a >"$dir/util.out" 2>&1
      t1=$(now)
      found2=$(grep -c "^10\.77\." "$dir/util.out" || true)
      utilMs=$((t1 - t0))
      echo "round $round: onvif-util found $found2 of $n in $utilMs ms"
    done
    echo "onvif: Lanvo found $found of $n in $lanvoMs ms; onvif-util found $found2 of $n in $utilMs ms"
  ' onvif-scale "$n" "$cli" "$unprivileged"
