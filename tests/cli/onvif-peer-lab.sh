#!/usr/bin/env bash
# A peer that no one here wrote: Debian's onvif-util (package onvif-tools) must list zebsim's
# ONVIF devices of tests/cli/onvif-peer-fleet.json by address and name, and none of the others.
# onvif-util sends its probe along the default route only, so the lab runs with --setup routed.
set -uo pipefail
command -v onvif-util >/dev/null || { echo "onvif-util is not installed"; exit 77; }
out=$(timeout 30 onvif-util -a 2>&1)
echo "$out"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
echo "$out" | grep -q '^10\.77\.1\.2 Both Cam' || fail "Both Cam not listed"
echo "$out" | grep -q '^10\.77\.1\.3 Other Make & Co' || fail "the ONVIF-only device not listed"
echo "$out" | grep -q '^10\.77\.1\.1 ' && fail "the ZEB+-only device listed"
[ "$failures" -eq 0 ] || exit 1
echo "onvif-util lists the simulated ONVIF devices"
