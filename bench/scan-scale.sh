#!/usr/bin/env bash
# scripts/bench scan-scale [N]: N simulated devices (default 10000) answer one scan at once,
# each with its binary answer and an XML description of about 700 bytes, in a private lab
# network. Last line: "scan: found F of N devices in one window, worker cpu C ms".
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-10000}
build=${LANVO_BENCH_BUILD:-build/release}
client="$build/bench/scan-scale/scan-scale-client"
zebsim="$build/tools/zebsim/zebsim"
[ -x "$client" ] && [ -x "$zebsim" ] || cmake --build "$build" --target scan-scale-client zebsim >/dev/null
# Pad each description to about 700 bytes, as real devices' descriptions run.
pad=$(printf 'x%.0s' $(seq 1 135))
exec scripts/lab --devices "$n" --zebsim "$zebsim" \
  --zebsim-args "--set extra_xml={\"notes\":\"$pad\"}" -- "$client" "$n"
