#!/usr/bin/env bash
# scripts/bench request-rate [SECONDS]: ZebClient request rate against one simulated device in
# a private lab network: sequential round trips beside a raw TCP ping-pong of the same bytes,
# then pipelined requests. Last line:
# "requests: sequential R1/s (raw R0/s, ratio X), pipelined P/s".
set -euo pipefail
cd "$(dirname "$0")/.."
build=${LANVO_BENCH_BUILD:-build/release}
client="$build/bench/request-rate/bench-request-rate"
zebsim="$build/tools/zebsim/zebsim"
[ -x "$client" ] && [ -x "$zebsim" ] || cmake --build "$build" --target bench-request-rate zebsim >/dev/null
exec scripts/lab --devices 1 --zebsim "$zebsim" --zebsim-args "--set keepalive_ms=0" -- "$client" 10.77.1.1 "${1:-3}"
