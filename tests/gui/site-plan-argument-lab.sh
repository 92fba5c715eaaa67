#!/usr/bin/env bash
# `lanvo PLAN.csv`, as the desktop entry's "Open with Lanvo" starts it: the real program in a
# lab with three devices and an X server of its own (scripts/lab -- scripts/gui-test --in-lab
# tests/gui/site-plan-argument-lab.sh LANVO). The plan (semicolons, byte-order mark, umlauts,
# one MAC that is not in the fleet) must be matched once the first scan is in: the status line,
# read from the screen by tesseract, says so. Nothing may reach a device without Apply.
set -uo pipefail
lanvo=${1:?lanvo}
: "${DISPLAY:?run inside scripts/gui-test}" "${LANVO_LAB_SIM_LOG:?run inside scripts/lab}"
out=$(mktemp -d)
pid=""
stop() {
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  pid=""
}
trap 'stop; rm -rf "$out"' EXIT
export XDG_STATE_HOME="$out/state" XDG_CONFIG_HOME="$out/config" NO_AT_BRIDGE=1
printf '\xef\xbb\xbfmac;ip;name\r\n02-4c-56-00-00-01;10.77.7.1;Tor Nord\r\n02-4c-56-00-00-02;10.77.7.2;T\xc3\xbcr S\xc3\xbcd\r\n02-4c-56-00-00-03;;Gr\xc3\xb6\xc3\x9fe Halle\r\n02-4c-56-00-00-99;10.77.7.9;Not here\r\n' >"$out/plan.csv"
"$lanvo" "$out/plan.csv" >"$out/lanvo.log" 2>&1 &
pid=$!
# The status line is awaited on the screen (the first scan takes 3 s), for at most 60 s.
status='Plan: 3 devices matched, 1 ([^ ]+ ){0,8}not found'
text="" flat=""
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: lanvo ended: $(cat "$out/lanvo.log")" >&2; exit 1; }
  import -window root "$out/screen.png" 2>/dev/null
  # Enlarged and in black and white for the reader: small type, and typed values are blue.
  convert "$out/screen.png" -resize 200% -colorspace Gray -threshold 60% "$out/big.png" 2>/dev/null
  text=$(tesseract "$out/big.png" - 2>/dev/null)
  # The status line may wrap beside the own-PC row: its two parts are read a few words apart.
  flat=$(tr -s '\n' ' ' <<<"$text")
  grep -qE "$status" <<<"$flat" && break
done
[ -n "${LANVO_GUI_SHOTS:-}" ] && cp "$out/screen.png" "$LANVO_GUI_SHOTS/site-plan-argument.png"
grep -qE "$status" <<<"$flat" || { echo "FAIL: no plan status on the screen; read: $flat" >&2; exit 1; }
# The planned names and New IPs are on the screen (the reader takes umlauts for plain vowels,
# and reads a table's columns now by rows, now one after the other: gui-site-lab checks which
# row holds which).
for seen in 'Tor ?Nord' 'T.r S.d' 'Halle' '10\.77\.7\.1' '10\.77\.7\.2'; do
  grep -qE "$seen" <<<"$text" || { echo "FAIL: '$seen' is not on the screen; read: $text" >&2; exit 1; }
done
# Ticked and planned, but nothing sent: only the scans reached the devices.
if jq -e 'select(.kind == "set-address" or .kind == "name")' "$LANVO_LAB_SIM_LOG" >/dev/null 2>&1; then
  echo "FAIL: a device was changed without Apply" >&2; exit 1
fi
stop
echo "lanvo PLAN.csv: the plan was matched and shown"
