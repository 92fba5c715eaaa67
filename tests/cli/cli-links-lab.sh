#!/usr/bin/env bash
# lanvo-cli in the set-ups an installer meets (scripts/lab --setup): scan, blink, set-address
# and snapshot reach the devices on a link without the default route (no-route), on the link
# beside the one that has it (uplink, also restricted by --interface), and fail with a clear
# message and status 4 when no link is up (no-link), with nothing reaching the devices.
# zebsim's log shows what arrived, byte for byte. Run by scripts/lab; $1 is the program.
set -uo pipefail
cli=${1:?program}
log=${LANVO_LAB_SIM_LOG:?run inside scripts/lab}
setup=${LANVO_LAB_SETUP:?run inside scripts/lab}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p "$out/logs"
failures=0
fail() { echo "FAIL ($setup): $*" >&2; failures=$((failures + 1)); }
# run NAME EXPECTED-STATUS ARGS...: stdout in $out/NAME.out, stderr in $out/NAME.err
run() {
  local name=$1 want=$2; shift 2
  local t0=$(date +%s%N)
  "$cli" --log-dir "$out/logs" "$@" >"$out/$name.out" 2>"$out/$name.err"
  local rc=$? ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  [ "$rc" -eq "$want" ] || fail "$name: status $rc, wanted $want; $(cat "$out/$name.err")"
  echo "$name: status $rc in $ms ms"
  last_ms=$ms
}
events() { jq -c "select(.kind == \"$1\")" "$log"; }
# What reached the devices, leaving out what they did on their own later (an address taken
# after the set-address delay, a reboot, a DHCP attempt, keep-alives).
heard() {
  jq -c 'select(.kind | IN("address-taken", "rebooting", "dhcp-failed", "keepalive-sent", "started") | not)' "$log" | wc -l
}
count() { events "$1" | wc -l; }
mac1=02-4c-56-00-00-01
mac2=02-4c-56-00-00-02

if [ "$setup" = no-link ]; then
  run scan 4 scan
  grep -q 'the scan request could not be sent: no network link is up' "$out/scan.err" || fail "scan words: $(cat "$out/scan.err")"
  [ -s "$out/scan.out" ] && fail "scan listed something: $(cat "$out/scan.out")"
  for c in "blink $mac1" "dhcp $mac1" "set-address $mac2 10.77.5.20 255.255.0.0" "snapshot $mac1 $out/snap.jpg"; do
    name=${c%% *}
    # shellcheck disable=SC2086
    run "$name" 4 $c
    grep -qx 'lanvo-cli: no network link is up to send the command on' "$out/$name.err" || fail "$name words: $(cat "$out/$name.err")"
    [ -s "$out/$name.out" ] && fail "$name claims success: $(cat "$out/$name.out")"
    [ "$last_ms" -lt 2500 ] || fail "$name took $last_ms ms to fail"
  done
  [ -e "$out/snap.jpg" ] && fail "snapshot wrote a file"
  grep -rq 'No network link is up to send on' "$out/logs" || fail "the library logged no failure"
  sleep 0.3
  [ "$(jq -c 'select(.kind != "started")' "$log" | wc -l)" -eq 0 ] || fail "devices received: $(cat "$log")"
  [ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
  echo "all no-link checks passed"
  exit 0
fi

# no-route and uplink: the devices behind lab0 hear every command exactly once, from the
# address of lab0.
run scan 0 scan --format csv
[ "$(tail -n +2 "$out/scan.out" | wc -l)" -eq 3 ] || fail "scan: $(cat "$out/scan.out")"
grep -q ",10.77.1.1,$mac1," "$out/scan.out" || fail "scan: device 1 missing"
[ "$(count scan)" -eq 1 ] || fail "scan requests: $(events scan)"
events scan | jq -e --arg me "$LANVO_LAB_CLIENT_IP" 'select(.from == $me and (.hex | test("^9939a427[0-9a-f]{8}ff0006de$")))' >/dev/null \
  || fail "scan request bytes or sender: $(events scan)"

run blink 0 blink "$mac2"
events command | jq -e --arg me "$LANVO_LAB_CLIENT_IP" 'select(.from == $me and .hex == "024c560000020000000000040000000a")' >/dev/null \
  || fail "blink datagram: $(events command)"
run dhcp 0 dhcp "$mac1"
events command | jq -e 'select(.hex == "024c560000010000000100040000000" + "1")' >/dev/null || fail "dhcp datagram: $(events command)"
run set-address 0 set-address "$mac2" 10.77.5.20 255.255.0.0 10.77.0.254
events set-address | jq -e --arg me "$LANVO_LAB_CLIENT_IP" 'select(.from == $me and .hex == "024c560000020000" + "0a4d0514ffff00000a4d00fe00000000")' >/dev/null \
  || fail "set-address datagram: $(events set-address)"
run snapshot 0 snapshot "$mac1" "$out/snap.jpg"
[ "$(head -c 2 "$out/snap.jpg" | od -An -tx1 | tr -d ' ')" = "ffd8" ] || fail "snapshot file is no JPEG"
events mac-request | jq -e '(.hex | test("^099e0c3000010000000000000001001e4ba5c35500000001[0-9a-f]{8}0000000100000" + "00e024c5600000101000000$"))' >/dev/null \
  || fail "snapshot request bytes: $(events mac-request)"
[ "$(count command)" -eq 2 ] && [ "$(count set-address)" -eq 1 ] && [ "$(count mac-request)" -eq 1 ] \
  || fail "each datagram once: $(cat "$log")"

if [ "$setup" = uplink ]; then
  # Restricted to the empty uplink: sent, but no device hears it.
  before=$(heard)
  run scan-uplink 0 scan --format csv --interface "$LANVO_LAB_UPLINK_IF"
  [ "$(wc -l <"$out/scan-uplink.out")" -eq 1 ] || fail "scan on the uplink found devices: $(cat "$out/scan-uplink.out")"
  run blink-uplink 0 blink "$mac1" --interface "$LANVO_LAB_UPLINK_IF"
  sleep 0.3
  [ "$(heard)" -eq "$before" ] || fail "a send restricted to the uplink reached the devices: $(tail -n 5 "$log")"
  run scan-lab0 0 scan --format csv --interface "$LANVO_LAB_CLIENT_IF"
  [ "$(tail -n +2 "$out/scan-lab0.out" | wc -l)" -eq 3 ] || fail "scan on lab0: $(cat "$out/scan-lab0.out")"
  run unknown-link 2 blink "$mac1" --interface lanvo-no-such0
fi

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "all $setup checks passed"
