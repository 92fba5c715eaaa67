#!/usr/bin/env bash
# lanvo-cli configure speaks the window's words: the fleet of the window's results test (one
# device fine, one refusing its DNS server with 0x70, one whose login is refused), configured
# from the command line, must end with the same result and reason per device as the window's
# run report. $1 is the program; run inside scripts/lab with tests/gui/results-fleet.json.
set -uo pipefail
cli=${1:?program}
: "${LANVO_LAB_SIM_LOG:?run inside scripts/lab}"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fine=02-4c-56-00-07-01 picky=02-4c-56-00-07-02 locked=02-4c-56-00-07-03

"$cli" configure --start-ip 10.77.9.10 --mask 255.255.0.0 --gateway 10.77.0.254 --dns 10.77.0.53 \
  --format json "$fine" "$picky" "$locked" >"$out/json" 2>"$out/err"
rc=$?
[ "$rc" -eq 3 ] || { echo "FAIL: status $rc, wanted 3 (a device failed): $(cat "$out/err")" >&2; exit 1; }
failures=0
expect() {  # mac result reason
  local got
  got=$(jq -r --arg mac "$1" '.[] | select(.mac == $mac) | .result + "|" + .reason' "$out/json")
  [ "$got" = "$2|$3" ] || { echo "FAIL: $1: '$got', wanted '$2|$3'" >&2; failures=$((failures + 1)); }
}
expect "$fine" done ""
expect "$picky" failed "refused the DNS server (error 0x70)"
expect "$locked" failed "login refused"
[ "$(jq length "$out/json")" -eq 3 ] || { echo "FAIL: $(cat "$out/json")" >&2; failures=$((failures + 1)); }
grep -q s3cret-site-pw "$out/json" "$out/err" && { echo "FAIL: the device password shows" >&2; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || exit 1
cat "$out/json"
echo "configure speaks the window's words"
