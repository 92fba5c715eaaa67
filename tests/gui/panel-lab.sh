#!/usr/bin/env bash
# panel-lab.sh static|dhcp PROGRAM [ARGS...]
# Runs a GUI test program in a lab's client namespace (scripts/lab -- tests/gui/panel-lab.sh ...)
# on the PC link an installer typically has, with its own X server (scripts/gui-test):
#   static  lab0 is 192.168.1.20/24 with the default gateway 192.168.1.1 and the DNS server
#           192.168.1.53; the devices' network (10.77.0.0/16) is reachable on the link;
#   dhcp    lab0 takes its address from the lab's dnsmasq (scripts/lab --dhcp) by dhclient.
# The program sees LANVO_PANEL_LAB (static or dhcp) and the expected values below.
set -euo pipefail
mode=${1:?static or dhcp}
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -n "${LANVO_LAB_CLIENT_NS-}" ] || { echo "panel-lab: run me inside scripts/lab" >&2; exit 2; }
if="${LANVO_LAB_CLIENT_IF:-lab0}"

export LANVO_PANEL_LAB=$mode
export LANVO_PANEL_PC_IP=192.168.1.20 LANVO_PANEL_PC_MASK=255.255.255.0
export LANVO_PANEL_PC_GATEWAY=192.168.1.1 LANVO_PANEL_PC_DNS=192.168.1.53

ip addr flush dev "$if"
ip route flush dev "$if" 2>/dev/null || true
case "$mode" in
  static)
    ip addr add "$LANVO_PANEL_PC_IP/24" dev "$if"
    ip route add default via "$LANVO_PANEL_PC_GATEWAY" dev "$if"
    ip route add 10.77.0.0/16 dev "$if"
    ;;
  dhcp)
    # dhclient's own script would rewrite the machine's resolv.conf: this one only sets the
    # address, with the lease's lifetime, as a DHCP client does.
    script="$LANVO_LAB_DIR/dhclient-script"
    cat >"$script" <<'SCRIPT'
#!/bin/sh
case "$reason" in
  PREINIT) ip link set "$interface" up ;;
  BOUND|RENEW|REBIND|REBOOT)
    ip addr replace "$new_ip_address/$new_subnet_mask" dev "$interface" \
      valid_lft "$new_dhcp_lease_time" preferred_lft "$new_dhcp_lease_time"
    ip route replace default dev "$interface" ;;
esac
exit 0
SCRIPT
    chmod +x "$script"
    dhclient -4 -1 -sf "$script" -lf "$LANVO_LAB_DIR/dhclient.leases" \
      -pf "$LANVO_LAB_DIR/dhclient.pid" "$if"
    ip -4 addr show dev "$if" | grep -q 'valid_lft [0-9]' || {
      echo "panel-lab: no DHCP lease" >&2; ip addr show dev "$if" >&2; exit 3; }
    ;;
  *) echo "panel-lab: unknown mode $mode" >&2; exit 2 ;;
esac

# The PC's DNS server, in this process's own view of /etc.
resolv="$LANVO_LAB_DIR/resolv.conf"
echo "nameserver $LANVO_PANEL_PC_DNS" >"$resolv"
exec unshare --mount -- bash -c 'mount --bind "$0" /etc/resolv.conf && exec "$@"' \
  "$resolv" "$root/scripts/gui-test" --in-lab "$@"
