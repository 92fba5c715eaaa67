#!/usr/bin/env bash
# lanvo-cli scan --onvif against a mixed fleet (tests/cli/onvif-fleet.json), run as an
# ordinary user: a ZEB+ device, one that speaks both (one row, "zeb+" and "onvif"), an
# ONVIF-only one (its own row, with its MAC from the neighbour table where the devices have
# their own links), and four hostile ONVIF answers (huge, cut, entity expansion, a forged
# endpoint) that are refused and counted while the scan goes on. Then the plan: the
# ONVIF-only device cannot be ticked, and its address is skipped.
set -uo pipefail
cli=${1:?lanvo-cli}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
dir=$LANVO_LAB_DIR/onvif
mkdir -p "$dir/reg" "$dir/home"
cp "$cli" "$dir/lanvo-cli"
chmod a+rX "$LANVO_LAB_DIR"
chmod -R a+rwX "$dir"
user() {
  setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
    env LANVO_REGISTRY_MACHINE="$dir/reg" HOME="$dir/home" XDG_CONFIG_HOME="$dir/home" \
    XDG_STATE_HOME="$dir/home" "$dir/lanvo-cli" "$@"
}

out=$(user scan --onvif --format json 2>"$dir/scan.err")
rc=$?
if [ "$LANVO_LAB_SETUP" = no-link ]; then
  [ "$rc" -eq 4 ] || fail "no link: status $rc, wanted 4"
  grep -q 'no network link is up' "$dir/scan.err" || fail "no link: $(cat "$dir/scan.err")"
  [ "$failures" -eq 0 ] && echo "all onvif checks passed (no link)"
  exit $((failures > 0))
fi
[ "$rc" -eq 0 ] || fail "scan: status $rc: $(cat "$dir/scan.err")"
echo "$out"
row() { echo "$out" | jq -c --arg n "$1" '[.[] | select(.name == $n)]'; }
[ "$(row 'Zeb Only' | jq -c '.[0].protocols')" = '["zeb+"]' ] || fail "Zeb Only: $(row 'Zeb Only')"
[ "$(row 'Both Cam' | jq 'length')" = 1 ] || fail "Both Cam listed $(row 'Both Cam' | jq length) times"
[ "$(row 'Both Cam' | jq -c '.[0].protocols')" = '["zeb+","onvif"]' ] || fail "Both Cam: $(row 'Both Cam')"
only=$(row 'Other Make & Co')
[ "$(echo "$only" | jq -c '.[0].protocols')" = '["onvif"]' ] || fail "ONVIF only: $only"
[ "$(echo "$only" | jq -r '.[0].type')" = 'IPC 5/2 Pro' ] || fail "ONVIF model: $only"
[ "$(echo "$only" | jq -r '.[0].currentIp')" = '10.77.1.3' ] || fail "ONVIF address: $only"
[ "$(echo "$out" | jq length)" = 3 ] || fail "$(echo "$out" | jq length) rows, wanted 3 (no hostile one)"
if [ "${LANVO_LAB_OWN_LINKS:-0}" = 1 ]; then
  [ "$(echo "$only" | jq -r '.[0].mac')" = '02-4c-56-00-00-03' ] || fail "ONVIF MAC: $only"
fi
refused=$(sed -n 's/.*: \([0-9]*\) ONVIF answers were refused.*/\1/p' "$dir/scan.err")
[ "${refused:-0}" -ge 4 ] || fail "refused ${refused:-none}, wanted at least 4: $(cat "$dir/scan.err")"

# The plan: an ONVIF-only device is never ticked, and its address is taken.
# Its MAC is the one the neighbour table holds (the lab's shared one without own links).
onlyMac=$(echo "$only" | jq -r '.[0].mac')
user configure --dry-run --start-ip 10.77.1.3 --mask 255.255.0.0 "$onlyMac" \
  >"$dir/tick.out" 2>"$dir/tick.err"
rc=$?
[ "$rc" -eq 2 ] || fail "ticking the ONVIF device: status $rc"
grep -q 'is an ONVIF device: Lanvo changes the addresses of ZEB+ devices' "$dir/tick.err" ||
  fail "ticking the ONVIF device: $(cat "$dir/tick.err")"
user configure --dry-run --format json --start-ip 10.77.1.3 --mask 255.255.0.0 02-4c-56-00-00-01 \
  >"$dir/plan.out" 2>"$dir/plan.err"
rc=$?
[ "$rc" -eq 0 ] || fail "plan: status $rc: $(cat "$dir/plan.err")"
newIp=$(jq -r '.[0].newIp' "$dir/plan.out" 2>/dev/null || sed -n 's/.*\(10\.77\.1\.[0-9]*\).*/\1/p' "$dir/plan.out" | tail -1)
[ "$newIp" != 10.77.1.3 ] || fail "the plan handed out the ONVIF device's address"
grep -q '10.77.1.4' "$dir/plan.out" || fail "plan: $(cat "$dir/plan.out" "$dir/plan.err")"
[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all onvif checks passed ($LANVO_LAB_SETUP)"
