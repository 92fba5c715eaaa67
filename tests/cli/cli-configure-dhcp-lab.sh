#!/usr/bin/env bash
# lanvo-cli configure --dhcp against zebsim and the lab's dnsmasq. $1 is the program.
set -uo pipefail
cli=${1:?program}
log=${LANVO_LAB_SIM_LOG:?run inside scripts/lab}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$cli" configure --dhcp 02-4c-56-00-00-02 02-4c-56-00-00-01 --name 02-4c-56-00-00-01=Leased --format json >"$out"
rc=$?
[ "$rc" -eq 0 ] || { echo "FAIL: status $rc: $(cat "$out")" >&2; exit 1; }
jq -e 'length == 2 and all(.result == "done") and all(.newIp | startswith("10.77.2"))
       and .[0].name == "Leased"' "$out" >/dev/null || { echo "FAIL: $(cat "$out")" >&2; exit 1; }
for m in 02-4c-56-00-00-01 02-4c-56-00-00-02; do
  ip=$(jq -r "select(.kind == \"address-taken\" and .mac == \"$m\" and .via == \"dhcp\") | .ip" "$log" | tail -1)
  jq -e --arg m "$m" --arg ip "$ip" '.[] | select(.mac == $m) | .newIp == $ip' "$out" >/dev/null ||
    { echo "FAIL: $m leased '$ip' but the report says otherwise: $(cat "$out")" >&2; exit 1; }
done
# The scan's JSON says which devices are on DHCP now (what a script compares before it acts).
"$cli" scan --format json >"$out" || { echo "FAIL: scan after the run" >&2; exit 1; }
jq -e 'length == 2 and all(.dhcp == true)' "$out" >/dev/null || { echo "FAIL: dhcp state: $(cat "$out")" >&2; exit 1; }
grep -q 'DHCPACK' "$LANVO_LAB_DIR/dnsmasq.log" || { echo "FAIL: dnsmasq handed out no lease" >&2; exit 1; }
echo "dhcp configure passed"
