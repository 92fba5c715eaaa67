#!/usr/bin/env bash
# lanvo-cli configure checks its new addresses on the wire (lab with 3 devices at 10.77.1.1 ..
# 3, MACs 02-4c-56-00-00-01 .. 03). A plain host (not a device) holds 10.77.1.5 in the device
# namespace, which also holds 10.77.0.2. The plan skips both, a plan file that pins one is
# refused with nothing sent (zebsim's log), a device given its own address is no conflict.
# Everything as root and again as an ordinary user without capabilities. $1 is the program.
set -uo pipefail
cli=${1:?program}
log=${LANVO_LAB_SIM_LOG:?run inside scripts/lab}
out=$(mktemp -d "$LANVO_LAB_DIR/check.XXXXXX")
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
mac() { printf '02-4c-56-00-00-%02x' "$1"; }
sends() { jq -c 'select(.kind == "set-address" or .kind == "command" or .kind == "connect")' "$log" | wc -l; }

ip netns exec "$LANVO_LAB_DEVICE_NS" ip addr add 10.77.1.5/16 dev lab0
host_mac=$(ip netns exec "$LANVO_LAB_DEVICE_NS" cat /sys/class/net/lab0/address | tr ':' '-')
# The ordinary user cannot read a build under a private home: it runs a copy from the lab.
cp "$cli" "$LANVO_LAB_DIR/lanvo-cli"
chmod -R a+rX "$LANVO_LAB_DIR"
as_root() { "$cli" "$@"; }
as_user() {
  setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all \
    env HOME=/nonexistent "$LANVO_LAB_DIR/lanvo-cli" "$@"
}

for who in as_root as_user; do
  run() {
    local name=$1 want=$2; shift 2
    "$who" "$@" >"$out/$name.out" 2>"$out/$name.err"
    local rc=$?
    [ "$rc" -eq "$want" ] || fail "$who $name: status $rc, wanted $want; $(cat "$out/$name.err")"
  }
  planned() { jq -r '.[] | .newIp' "$out/$1.out" | paste -sd' '; }

  # From 10.77.1.4: .5 is the host's, .1 .. .3 are the listed devices' (occupied).
  run skip 0 configure --dry-run --format json --start-ip 10.77.1.4 --mask 255.255.0.0 "$(mac 1)" "$(mac 2)" "$(mac 3)"
  [ "$(planned skip)" = "10.77.1.4 10.77.1.6 10.77.1.7" ] || fail "$who skip: planned $(planned skip)"
  # From the PC's address + 1, the window's default: 10.77.0.2 is the device namespace's.
  run pc-plus-one 0 configure --dry-run --format json --start-ip 10.77.0.2 --mask 255.255.0.0 "$(mac 1)"
  [ "$(planned pc-plus-one)" = "10.77.0.3" ] || fail "$who pc-plus-one: planned $(planned pc-plus-one)"
  # A device given its own address answers for it: no conflict.
  printf 'mac,ip\n%s,10.77.1.1\n' "$(mac 1)" >"$out/own.csv"; chmod a+r "$out/own.csv"
  run own 0 configure --dry-run --format json --plan "$out/own.csv" --mask 255.255.0.0
  [ "$(planned own)" = "10.77.1.1" ] || fail "$who own: planned $(planned own)"

  before=$(sends)
  # A plan file that pins the host's address: refused, nothing sent (a dry run too).
  printf 'mac,ip\n%s,10.77.1.5\n%s,10.77.1.40\n' "$(mac 2)" "$(mac 3)" >"$out/pin.csv"; chmod a+r "$out/pin.csv"
  for dry in "" --dry-run; do
    run pin 2 configure $dry --plan "$out/pin.csv" --mask 255.255.0.0
    grep -q "the new address of $(mac 2): 10.77.1.5 is in use by $host_mac" "$out/pin.err" ||
      fail "$who pin $dry: $(cat "$out/pin.err")"
    [ ! -s "$out/pin.out" ] || fail "$who pin $dry printed a plan: $(cat "$out/pin.out")"
  done
  [ "$(sends)" -eq "$before" ] || fail "$who: the refused plan sent something"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all address checks passed"
