/*
 * Builds the argument vectors for changing an interface's IPv4 settings, without running anything.
 * networkManagerPlan edits the saved profile and then activates it; iproutePlan feeds one batch to
 * ip, with dhclient stopped before it or started after it as the request needs. The steps rely on
 * their order.
 */
#include "tools/netsh/NetshPlan.h"

namespace lanvo::netsh {

std::string dhclientPidFile(const std::string& ifname) {
  return "/run/dhclient." + ifname + ".pid";
}

std::string dhclientLeaseFile(const std::string& ifname) {
  return "/var/lib/dhcp/dhclient." + ifname + ".leases";
}

std::vector<Step> networkManagerPlan(const NetshRequest& r, const std::string& connection,
                                     int activationSeconds) {
  std::vector<Step> steps;
  std::vector<std::string> modify = {"nmcli", "connection", "modify", "id", connection};
  if (r.dhcp) {
    // The empty values clear the old static address and gateway, which would otherwise stay in the
    // profile beside DHCP.
    modify.insert(modify.end(), {"ipv4.method", "auto", "ipv4.addresses", "", "ipv4.gateway", ""});
  } else {
    modify.insert(modify.end(),
                  {"ipv4.method", "manual", "ipv4.addresses",
                   formatIpv4(r.address) + "/" + std::to_string(r.prefix), "ipv4.gateway",
                   r.gateway ? formatIpv4(*r.gateway) : std::string()});
  }
  steps.push_back({modify, false});
  steps.push_back(
      {{"nmcli", "--wait", std::to_string(activationSeconds), "connection", "up", "id", connection},
       false});
  return steps;
}

Step reactivationStep(const std::string& connection, bool wasActive, int seconds) {
  return {{"nmcli", "--wait", std::to_string(seconds), "connection", wasActive ? "up" : "down",
           "id", connection},
          false};
}

bool batchSafeName(const std::string& ifname) {
  if (ifname.empty()) return false;
  for (char c : ifname) {
    const auto u = static_cast<unsigned char>(c);
    // Blanks and control characters fall under the first test, DEL and every non-ASCII byte under
    // the second.
    if (u <= ' ' || u >= 0x7F || c == '"' || c == '\'' || c == '#' || c == '\\') return false;
  }
  return true;
}

std::vector<Step> iproutePlan(const NetshRequest& r, const std::string& ifname, bool stopDhclient) {
  std::vector<Step> steps;
  if (stopDhclient)
    steps.push_back({{"dhclient", "-4", "-x", "-pf", dhclientPidFile(ifname), ifname}, true});
  const std::string dev = " dev " + ifname;
  std::string batch = "addr flush" + dev + "\n";
  if (r.dhcp) {
    batch += "route flush exact 0.0.0.0/0" + dev + "\n";
    batch += "link set" + dev + " up\n";
  } else {
    batch += "addr replace " + formatIpv4(r.address) + "/" + std::to_string(r.prefix) + dev + "\n";
    batch += "link set" + dev + " up\n";
    // A replace matches a route by its metric too, so an old default route with another metric
    // would survive without this flush.
    batch += "route flush exact 0.0.0.0/0" + dev + "\n";
    if (r.gateway)
      batch += "route replace default via " + formatIpv4(*r.gateway) + dev + " metric " +
               std::to_string(r.metric) + "\n";
  }
  steps.push_back({{"ip", "-4", "-batch", "-"}, false, batch});
  // With -1 dhclient tries once and exits with an error when no lease comes. The pid file is the
  // one the -x step above names, so a later run can stop this client.
  if (r.dhcp)
    steps.push_back({{"dhclient", "-4", "-1", "-pf", dhclientPidFile(ifname), "-lf",
                      dhclientLeaseFile(ifname), ifname},
                     false});
  return steps;
}

}  // namespace lanvo::netsh
