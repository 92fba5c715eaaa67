#!/usr/bin/env bash
# scripts/bench configure-run [N]: N simulated devices (default 1000) in a private lab, all
# ticked, manual mode with start address, mask, gateway, DNS server and a new name each, run
# through ConfigJobManager with the real 500 ms tick and scan windows until the result is final.
# Last line: "configure: D of N devices configured in T s" (D counted from zebsim's log).
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-1000}
build=${LANVO_BENCH_BUILD:-build/release}
client="$build/bench/configure-run/configure-run-client"
zebsim="$build/tools/zebsim/zebsim"
[ -x "$client" ] && [ -x "$zebsim" ] || cmake --build "$build" --target configure-run-client zebsim >/dev/null
exec scripts/lab --devices "$n" --zebsim "$zebsim" -- "$client" "$n"
