#!/usr/bin/env bash
# lanvo-cli snapshot against a device that answers with an error reply (zebsim snapshot=false):
# status 3, the device's code in plain words, and no file at all. $1 is the program.
set -uo pipefail
cli=${1:?program}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$cli" snapshot 02-4c-56-00-00-01 "$dir/snap.jpg" >"$dir/out" 2>"$dir/err"
rc=$?
[ "$rc" -eq 3 ] || { echo "FAIL: status $rc, wanted 3: $(cat "$dir/err")" >&2; exit 1; }
grep -q 'refused the snapshot request (error 0x40)' "$dir/err" || { echo "FAIL: words: $(cat "$dir/err")" >&2; exit 1; }
[ -z "$(ls -A "$dir" | grep -v '^out$\|^err$')" ] || { echo "FAIL: files left: $(ls "$dir")" >&2; exit 1; }
jq -e 'select(.kind == "mac-request" and .mac == "02-4c-56-00-00-01")' "$LANVO_LAB_SIM_LOG" >/dev/null \
  || { echo "FAIL: the request did not reach the device" >&2; exit 1; }
echo "refused snapshot handled"
