#!/usr/bin/env bash
# A neighbour entry left by an earlier holder of an address does not make the address look
# free (lab --own-links with 1 device at 10.77.1.1, MAC 02-4c-56-00-00-01). A plain host holds
# 10.77.1.5 while the PC remembers it, stale, under a MAC that is gone: Linux re-checks such
# an entry by unicast to the gone MAC only, which fails; the check must then ask by broadcast
# and find the host. An address nobody holds is still called free, and an address without a
# stale entry is not slowed down. As root and as an ordinary user without capabilities.
# $1 is the program.
set -uo pipefail
cli=${1:?program}
out=$(mktemp -d "$LANVO_LAB_DIR/stale.XXXXXX")
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
dev=02-4c-56-00-00-01
# Time bounds stretch by LANVO_TEST_TIME_SCALE on a slow machine.
fresh_limit=$(awk -v s="${LANVO_TEST_TIME_SCALE:-1}" 'BEGIN { if (s + 0 < 1) s = 1; printf "%d", 7000 * s }')

ip netns exec "$LANVO_LAB_DEVICE_NS" ip addr add 10.77.1.5/16 dev lab0
host_mac=$(ip netns exec "$LANVO_LAB_DEVICE_NS" cat /sys/class/net/lab0/address | tr ':' '-')
cp "$cli" "$LANVO_LAB_DIR/lanvo-cli"
chmod -R a+rX "$LANVO_LAB_DIR"
as_root() { "$cli" "$@"; }
as_user() {
  setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all \
    env HOME=/nonexistent "$LANVO_LAB_DIR/lanvo-cli" "$@"
}
# The PC remembers ADDRESS under an earlier holder's MAC.
remember() { ip neigh replace "$1" lladdr 02:00:00:00:00:99 nud stale dev lab0; }
dry_run() {  # NAME WHO START: the plan for the one device from START, and its time in ms
  local name=$1 who=$2 start=$3 t0 rc
  t0=$(date +%s%N)
  "$who" configure --dry-run --format json --start-ip "$start" --mask 255.255.0.0 "$dev" \
    >"$out/$name.out" 2>"$out/$name.err"
  rc=$?
  echo $(( ($(date +%s%N) - t0) / 1000000 )) >"$out/$name.ms"
  [ "$rc" -eq 0 ] || fail "$who $name: status $rc; $(cat "$out/$name.err")"
}
planned() { jq -r '.[0].newIp' "$out/$1.out" 2>/dev/null; }

for who in as_root as_user; do
  # The issue's reproduction: held address, stale entry under a gone MAC.
  remember 10.77.1.5
  dry_run held "$who" 10.77.1.5
  [ "$(planned held)" = 10.77.1.6 ] || fail "$who held: planned $(planned held), wanted 10.77.1.6"
  ip neigh show to 10.77.1.5 dev lab0 | grep -qi "lladdr ${host_mac//-/:}" ||
    fail "$who held: the kernel did not learn the host's MAC: $(ip neigh show to 10.77.1.5 dev lab0)"

  # A stale entry for an address nobody holds any more: free after the broadcast.
  remember 10.77.1.9
  dry_run gone "$who" 10.77.1.9
  [ "$(planned gone)" = 10.77.1.9 ] || fail "$who gone: planned $(planned gone), wanted 10.77.1.9"

  # No entry at all: the extra resolution is not paid (well under the stale entry's re-check,
  # five seconds' delay and three unicast requests).
  ip neigh flush to 10.77.1.20 dev lab0 2>/dev/null
  dry_run fresh "$who" 10.77.1.20
  [ "$(planned fresh)" = 10.77.1.20 ] || fail "$who fresh: planned $(planned fresh)"
  [ "$(cat "$out/fresh.ms")" -lt "$fresh_limit" ] || fail "$who fresh: took $(cat "$out/fresh.ms") ms"
  echo "$who: held $(cat "$out/held.ms") ms, gone $(cat "$out/gone.ms") ms, fresh $(cat "$out/fresh.ms") ms"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "stale neighbour entries checked by broadcast"
