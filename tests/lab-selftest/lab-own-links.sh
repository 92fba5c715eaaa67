#!/usr/bin/env bash
# scripts/lab --own-links: each device answers ARP on a link of its own with its own MAC, and
# only for its own address; a broadcast scan gets one answer per device (not one per link);
# a new address moves to the device's link with it; TCP to a device works. Lab with 4
# devices at 10.77.1.1 .. 4, MACs 02-4c-56-00-00-01 .. 04. $1 is lanvo-cli.
set -uo pipefail
cli=${1:?program}
[ "${LANVO_LAB_OWN_LINKS:-0}" = 1 ] || { echo "run inside scripts/lab --own-links" >&2; exit 2; }
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
mac() { printf '02:4c:56:00:00:%02x' "$1"; }
# Polls of 50 ms; their bounds stretch by LANVO_TEST_TIME_SCALE on a slow machine.
polls=$(awk -v s="${LANVO_TEST_TIME_SCALE:-1}" 'BEGIN { if (s + 0 < 1) s = 1; printf "%d", 100 * s }')

# A datagram to the discard port makes the kernel resolve the address by broadcast ARP (the
# table is flushed first); then the neighbour entry holds whoever answered, or FAILED.
resolve() {
  ip neigh flush to "$1" dev lab0 2>/dev/null
  python3 -c 'import socket,sys; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b"?", (sys.argv[1], 9))' "$1"
  local state
  for _ in $(seq 1 "$polls"); do  # the kernel gives up after three requests, 3 s
    state=$(ip neigh show to "$1" dev lab0)
    case "$state" in *REACHABLE*|*FAILED*) break ;; esac
    sleep 0.05
  done
  case "$state" in
    *REACHABLE*) awk '{for (i = 1; i < NF; ++i) if ($i == "lladdr") print $(i + 1)}' <<<"$state" ;;
    *FAILED*) echo none ;;
    *) echo "undecided: $state" ;;
  esac
}

for k in 1 2 3 4; do
  got=$(resolve "10.77.1.$k")
  [ "$got" = "$(mac "$k")" ] || fail "10.77.1.$k answered by $got, wanted $(mac "$k")"
done
lab0_mac=$(ip netns exec "$LANVO_LAB_DEVICE_NS" cat /sys/class/net/lab0/address)
got=$(resolve 10.77.0.2)
[ "$got" = "$lab0_mac" ] || fail "10.77.0.2 answered by $got, wanted lab0's $lab0_mac"

rows=$("$cli" scan --format json | jq -r '.[].mac' | sort | paste -sd' ')
[ "$rows" = "02-4c-56-00-00-01 02-4c-56-00-00-02 02-4c-56-00-00-03 02-4c-56-00-00-04" ] ||
  fail "scan rows: $rows"

"$cli" set-address 02-4c-56-00-00-01 10.77.1.50 255.255.0.0 >/dev/null || fail "set-address"
for _ in $(seq 1 "$polls"); do
  ip netns exec "$LANVO_LAB_DEVICE_NS" ip -br addr show dev dev1 | grep -q 10.77.1.50/32 && break
  sleep 0.05
done
got=$(resolve 10.77.1.50)
[ "$got" = "$(mac 1)" ] || fail "10.77.1.50 answered by $got after the move, wanted $(mac 1)"
got=$(resolve 10.77.1.1)
[ "$got" = none ] || fail "10.77.1.1 still answered by $got after device 1 left it"

"$cli" request http://10.77.1.2 0x00241431 004c006f0062006200790000 >/dev/null ||
  fail "ZEB+ request over TCP to 10.77.1.2"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "own links: every device answers with its own MAC"
