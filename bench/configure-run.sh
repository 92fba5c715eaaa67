#!/usr/bin/env bash
# scripts/bench configure-run [N]: N simulated devices (default 1000) in a private lab, all
# ticked, manual mode with start address, mask, gateway, DNS server and a new name each, run
# through ConfigJobManager with the real 500 ms tick and scan windows until the result is final.
# Last line: "configure: D of N devices configured in T s" (D counted from zebsim's log); before
# it the failed jobs' reasons and the peak of descriptors the run held.
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-1000}
build=${LANVO_BENCH_BUILD:-build/release}
client="$build/bench/configure-run/configure-run-client"
zebsim="$build/tools/zebsim/zebsim"
[ -x "$client" ] && [ -x "$zebsim" ] || cmake --build "$build" --target configure-run-client zebsim >/dev/null
# Every device the run talks to on the link needs an ARP entry on the PC. The kernel's ARP
# table is one for the whole machine (every namespace shares it) and holds 1024 entries by
# default: past that, connects to further devices fail ("neighbor table overflow") and a run
# stops at about 1,000 devices. A PC that configures more devices on one link needs a larger
# table too (README). Only ever raised here, never lowered.
need=$((2 * n + 1024))
if [ "$(cat /proc/sys/net/ipv4/neigh/default/gc_thresh3)" -lt "$need" ]; then
  sysctl -qw net.ipv4.neigh.default.gc_thresh3="$need" net.ipv4.neigh.default.gc_thresh2="$need" ||
    echo "configure-run: the ARP table holds $(cat /proc/sys/net/ipv4/neigh/default/gc_thresh3) entries: expect failures past that" >&2
fi
exec scripts/lab --devices "$n" --zebsim "$zebsim" -- "$client" "$n"
