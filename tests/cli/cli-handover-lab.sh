#!/usr/bin/env bash
# An address a moving device gives up goes to another device only when no other host answers
# for it once it is free (lab --own-links with 2 devices at 10.77.1.1 and .2, MACs
# 02-4c-56-00-00-01 and 02). The switch namespace also holds 10.77.1.1, device 1's address.
#   swap:   the issue's reproduction: device 1 to .2, device 2 to .1. Neither address can be
#           checked while the other device holds it: both fail "in use by", nothing is sent.
#   chain:  device 1 to .3, device 2 to .1: device 1 moves; then the switch answers for .1,
#           so device 2 fails "10.77.1.1 is in use by <switch MAC>" and is sent nothing.
#   reuse:  without the switch's address, device 1 to .2 (device 2's) and device 2 to .4:
#           device 2 moves first, then device 1 takes .2. Both done.
# The dry run names each address freed by a moving device. $1 is the program.
set -uo pipefail
cli=${1:?program}
log=${LANVO_LAB_SIM_LOG:?run inside scripts/lab}
out=$(mktemp -d "$LANVO_LAB_DIR/handover.XXXXXX")
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
d1=02-4c-56-00-00-01
d2=02-4c-56-00-00-02
mark=0  # zebsim's log lines before the latest run
sent_to() { tail -n +$((mark + 1)) "$log" | jq -r --arg m "$1" 'select(.kind == "set-address" and .mac == $m) | .ip' | paste -sd' '; }
run() {  # NAME WANTED-STATUS ARGS...
  local name=$1 want=$2; shift 2
  mark=$(wc -l <"$log")
  "$cli" configure --format json --mask 255.255.0.0 "$@" >"$out/$name.out" 2>"$out/$name.err"
  local rc=$?
  [ "$rc" -eq "$want" ] || fail "$name: status $rc, wanted $want; $(cat "$out/$name.err")"
}
result() { jq -r --arg m "$2" '.[] | select(.mac == $m) | .result + (if (.reason // "") != "" then ": " + .reason else "" end)' "$out/$1.out"; }
planned() { jq -r --arg m "$2" '.[] | select(.mac == $m) | .newIp' "$out/$1.out"; }

ip -n "$LANVO_LAB_SWITCH_NS" addr add 10.77.1.1/16 dev br0
sw_mac=$(ip netns exec "$LANVO_LAB_SWITCH_NS" cat /sys/class/net/br0/address | tr ':' '-')

# swap
run swap-dry 0 --dry-run --start-ip 10.77.1.1 "$d2" "$d1"
[ "$(planned swap-dry "$d2") $(planned swap-dry "$d1")" = "10.77.1.1 10.77.1.2" ] ||
  fail "swap: planned $(planned swap-dry "$d2") $(planned swap-dry "$d1")"
grep -q "note: 10.77.1.1 is planned for $d2 but held by $d1, which waits for an address of this run in turn" "$out/swap-dry.err" ||
  fail "swap: the dry run does not say that 10.77.1.1 cannot be checked: $(cat "$out/swap-dry.err")"
run swap 3 --start-ip 10.77.1.1 "$d2" "$d1"
[ "$(result swap "$d2")" = "failed: 10.77.1.1 is in use by $d1" ] || fail "swap: device 2 $(result swap "$d2")"
[ "$(result swap "$d1")" = "failed: 10.77.1.2 is in use by $d2" ] || fail "swap: device 1 $(result swap "$d1")"
[ -z "$(sent_to "$d1")$(sent_to "$d2")" ] || fail "swap: sent $(sent_to "$d1") / $(sent_to "$d2")"

# chain
printf 'mac,ip\n%s,10.77.1.1\n%s,10.77.1.3\n' "$d2" "$d1" >"$out/chain.csv"
run chain-dry 0 --dry-run --plan "$out/chain.csv"
grep -q "note: 10.77.1.1 goes to $d2 once $d1 has left it; it is checked only then" "$out/chain-dry.err" ||
  fail "chain: the dry run does not name the freed address: $(cat "$out/chain-dry.err")"
run chain 3 --plan "$out/chain.csv"
[ "$(result chain "$d1")" = done ] || fail "chain: device 1 $(result chain "$d1")"
[ "$(result chain "$d2")" = "failed: 10.77.1.1 is in use by $sw_mac" ] ||
  fail "chain: device 2 $(result chain "$d2"), wanted in use by the switch's $sw_mac"
[ "$(sent_to "$d1")" = 10.77.1.3 ] || fail "chain: device 1 was sent $(sent_to "$d1")"
[ -z "$(sent_to "$d2")" ] || fail "chain: device 2 was sent $(sent_to "$d2")"

# reuse: device 1 at .3, device 2 at .2
ip -n "$LANVO_LAB_SWITCH_NS" addr del 10.77.1.1/16 dev br0
printf 'mac,ip\n%s,10.77.1.2\n%s,10.77.1.4\n' "$d1" "$d2" >"$out/reuse.csv"
run reuse 0 --plan "$out/reuse.csv"
[ "$(result reuse "$d1") $(result reuse "$d2")" = "done done" ] ||
  fail "reuse: $(result reuse "$d1") / $(result reuse "$d2")"
# Device 2 had taken .4 before device 1 was sent .2.
order=$(tail -n +$((mark + 1)) "$log" | jq -r --arg a "$d1" --arg b "$d2" 'select((.kind == "address-taken" and .mac == $b and .ip == "10.77.1.4") or (.kind == "set-address" and .mac == $a and .ip == "10.77.1.2")) | .kind' | paste -sd' ')
[ "$order" = "address-taken set-address" ] || fail "reuse: order on the devices' side: $order"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "freed addresses checked once free"
