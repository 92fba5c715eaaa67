#pragma once
// NetshPlan: the commands lanvo-netsh runs for one request, decided from plain facts.
//
// Through NetworkManager (when it manages the connection; it asks polkit itself):
//   nmcli connection modify id CONN ipv4.method manual ipv4.addresses A/P ipv4.gateway G|""
//   nmcli connection modify id CONN ipv4.method auto ipv4.addresses "" ipv4.gateway ""
//   nmcli --wait 25 connection up id CONN
// Else through iproute2 on interface IF (never on a NetworkManager connection, which would
// revert it), stopping a dhclient of ours on IF first:
//   static: ip -4 addr flush dev IF; ip -4 addr replace A/P dev IF; ip link set dev IF up;
//           ip -4 route flush exact 0.0.0.0/0 dev IF; [ip -4 route replace default via G dev IF metric N]
//   dhcp:   ip -4 addr flush dev IF; ip -4 route flush exact 0.0.0.0/0 dev IF; ip link set dev IF up;
//           dhclient -4 -1 -pf /run/dhclient.IF.pid -lf /var/lib/dhcp/dhclient.IF.leases IF
// Pure: no system is asked here, so tests check the exact vectors.
#include <string>
#include <vector>

#include "tools/netsh/NetshRequest.h"

namespace lanvo::netsh {

struct Step {
  std::vector<std::string> argv;  // argv[0] is the program
  bool mayFail = false;           // cleanup whose failure changes nothing
};

// Seconds the DHCP client and NetworkManager's activation may take; the caller waits 30.
constexpr int kActivationSeconds = 25;

std::vector<Step> networkManagerPlan(const NetshRequest& request, const std::string& connection);
std::vector<Step> iproutePlan(const NetshRequest& request, const std::string& ifname, bool stopDhclient);

std::string dhclientPidFile(const std::string& ifname);
std::string dhclientLeaseFile(const std::string& ifname);

}  // namespace lanvo::netsh
