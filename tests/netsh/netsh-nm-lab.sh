#!/usr/bin/env bash
# lanvo-netsh against Debian's real NetworkManager, in the lab's client namespace:
#   tests/netsh/netsh-nm-lab.sh LANVO_NETSH        (through scripts/lab --dhcp --no-sim)
# NetworkManager runs with a system D-Bus of its own in a private mount namespace (throw-away
# /etc, /run and /var/lib; a read-only /sys, so that it waits for no udev), managing lab0 only
# through one profile, "Lab link". The cases:
#   - a manual address and gateway, then back;
#   - DHCP on a switch whose DHCP server does not answer: the activation fails, the profile
#     gets its old values back and the connection is activated again with them (status 1);
#     once when NetworkManager gives up first, once when the change's time runs out while
#     NetworkManager would go on trying (its DHCP time-out is 45 s by default);
#   - DHCP from the lab's dnsmasq, then back to the manual address.
# After each, nmcli and ip show what they showed before.
set -euo pipefail
netsh=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${LANVO_LAB_CLIENT_IF:-}" ] || [ -z "${LANVO_LAB_DHCP_LEASES:-}" ] || [ "$(id -u)" -ne 0 ]; then
  echo "netsh-nm-lab: run me through scripts/lab --dhcp --no-sim, as root"
  exit 77
fi
for tool in NetworkManager nmcli dbus-daemon nft unshare findmnt; do
  command -v "$tool" >/dev/null || { echo "netsh-nm-lab: $tool is missing: run scripts/install-deps"; exit 1; }
done
. "$here/private-system.sh"
private_system_enter "$0" "$@"

if=$LANVO_LAB_CLIENT_IF
conn="Lab link"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

private_system_files
trap 'private_system_stop' EXIT
# Only lab0, only through the profile below; no DNS, host name or connectivity changes.
rm -rf /etc/NetworkManager/conf.d /etc/NetworkManager/system-connections /var/lib/NetworkManager
mkdir -p /etc/NetworkManager/system-connections /var/lib/NetworkManager
cat >/etc/NetworkManager/NetworkManager.conf <<EOF
[main]
plugins=keyfile
auth-polkit=root-only
dhcp=internal
dns=none
rc-manager=unmanaged
no-auto-default=*
hostname-mode=none
[keyfile]
unmanaged-devices=except:interface-name:$if
[connectivity]
enabled=false
EOF
# A DHCP attempt gives up after 6 s, so that the failing case stays short; the change's own
# activation (nmcli --wait) would wait longer.
cat >"/etc/NetworkManager/system-connections/$conn.nmconnection" <<EOF
[connection]
id=$conn
type=ethernet
interface-name=$if
autoconnect=true
[ipv4]
method=manual
address1=$LANVO_LAB_CLIENT_IP/$LANVO_LAB_PREFIX
dhcp-timeout=6
[ipv6]
method=disabled
EOF
chmod 600 "/etc/NetworkManager/system-connections/$conn.nmconnection"
# NetworkManager waits for udev to announce links unless /sys is read-only; this /sys is the
# lab namespace's own.
mount -o remount,bind,ro /sys
private_system_bus
# Unconfigured, so that NetworkManager activates the profile instead of assuming the link.
ip addr flush dev "$if"
NetworkManager --no-daemon --debug --log-level=INFO >/run/nm.log 2>&1 &
private_started+=($!)
nm_state() { nmcli -g GENERAL.STATE connection show id "$conn" 2>/dev/null; }
await "NetworkManager activating \"$conn\"" 30 sh -c "[ \"\$(nmcli -g GENERAL.STATE connection show id '$conn')\" = activated ]" \
  || { tail -n 30 /run/nm.log; exit 1; }

profile() { nmcli -t -f ipv4.method,ipv4.addresses,ipv4.gateway connection show id "$conn" | tr '\n' ' '; }
addresses() { ip -4 -o addr show dev "$if" | awk '{print $4}' | tr '\n' ' '; }
default_route() { ip -4 route show default dev "$if"; }
run_netsh() {
  set +e
  out=$("$netsh" ${netsh_options:-} interface ip set address "$@" 2>&1)
  code=$?
  set -e
  echo "lanvo-netsh $*: status $code${out:+: $out}"
}
# What the PC has, as nmcli and ip show it, is what it had before.
as_before() {
  [ "$(profile)" = "$profile_before" ] || fail "$1: the profile is \"$(profile)\", before \"$profile_before\""
  [ "$(addresses)" = "$addresses_before" ] || fail "$1: $if has \"$(addresses)\", before \"$addresses_before\""
  [ "$(nm_state)" = activated ] || fail "$1: \"$conn\" is not active ($(nm_state))"
  [ -z "$(default_route)" ] || fail "$1: a default route is left: $(default_route)"
}
# The switch drops what is sent to a DHCP server: none answers, as on an isolated camera
# switch.
no_dhcp_server() {
  printf '%s\n' 'table inet lanvo_no_dhcp {' \
    '  chain input { type filter hook input priority 0; udp dport 67 drop; }' '}' \
    | ip netns exec "$LANVO_LAB_SWITCH_NS" nft -f -
}
dhcp_server_back() { ip netns exec "$LANVO_LAB_SWITCH_NS" nft delete table inet lanvo_no_dhcp; }
profile_before=$(profile)
addresses_before=$(addresses)
echo "before: $profile_before / $if: $addresses_before"
[ "$addresses_before" = "$LANVO_LAB_CLIENT_IP/$LANVO_LAB_PREFIX " ] || fail "NetworkManager did not set the profile's address"

echo "--- a manual address and gateway"
run_netsh "$conn" static addr=10.77.5.5 mask=255.255.0.0 gateway=10.77.0.254 1
[ "$code" -eq 0 ] || fail "the manual change ended with status $code"
[ "$(profile)" = "ipv4.method:manual ipv4.addresses:10.77.5.5/16 ipv4.gateway:10.77.0.254 " ] \
  || fail "the profile is \"$(profile)\""
[ "$(addresses)" = "10.77.5.5/16 " ] || fail "$if has \"$(addresses)\""
grep -q "default via 10.77.0.254" <<<"$(default_route)" || fail "no default route via 10.77.0.254: $(default_route)"
# By interface name: NetworkManager's active connection on it is changed.
run_netsh "$if" static "addr=$LANVO_LAB_CLIENT_IP" mask=255.255.0.0 gateway=none
[ "$code" -eq 0 ] || fail "the change back ended with status $code"
as_before "back to the manual address"

echo "--- DHCP, and no DHCP server answers"
no_dhcp_server
start=$SECONDS
run_netsh "$conn" dhcp
dhcp_server_back
[ "$code" -eq 1 ] || fail "the failed DHCP change ended with status $code, not 1"
grep -qF "the connection's previous IPv4 settings were put back and activated again" <<<"$out" \
  || fail "the message does not say that the connection runs with its old settings"
[ $((SECONDS - start)) -le 26 ] || fail "the change took $((SECONDS - start)) s, past its 25 s"
as_before "after the failed DHCP change"

echo "--- DHCP, no DHCP server, and NetworkManager would try for longer than the change may"
nmcli connection modify id "$conn" ipv4.dhcp-timeout 60
no_dhcp_server
# The shortest time a change through NetworkManager starts with: its activation may wait
# some 4 s, then 8 s are left for putting things back.
start=$SECONDS
netsh_options=--time-limit=12500 run_netsh "$conn" dhcp
dhcp_server_back
nmcli connection modify id "$conn" ipv4.dhcp-timeout 6
[ "$code" -eq 1 ] || fail "the DHCP change that ran out of time ended with status $code, not 1"
grep -qF "the connection's previous IPv4 settings were put back and activated again" <<<"$out" \
  || fail "the message does not say that the connection runs with its old settings"
[ $((SECONDS - start)) -le 14 ] || fail "the change took $((SECONDS - start)) s, past its 12.5 s"
as_before "after the DHCP change that ran out of time"

echo "--- DHCP from the lab's dnsmasq"
run_netsh "$conn" dhcp
[ "$code" -eq 0 ] || fail "the DHCP change ended with status $code"
[ "$(nmcli -g ipv4.method connection show id "$conn")" = auto ] || fail "the profile is \"$(profile)\""
leased=$(addresses)
grep -qE '^10\.77\.(2[0-5][0-9])\.[0-9]+/16 $' <<<"$leased" || fail "$if has \"$leased\", no lease from the lab's range"
grep -qF "${leased%%/*}" "$LANVO_LAB_DHCP_LEASES" || fail "dnsmasq did not lease ${leased%%/*}"
run_netsh "$conn" static "addr=$LANVO_LAB_CLIENT_IP" mask=255.255.0.0 gateway=none
[ "$code" -eq 0 ] || fail "the change back from DHCP ended with status $code"
as_before "back from DHCP"

if [ "$failures" -ne 0 ]; then
  echo "--- NetworkManager's log"
  tail -n 40 /run/nm.log
  echo "$failures failure(s)"
  exit 1
fi
echo "netsh-nm-lab passed"
