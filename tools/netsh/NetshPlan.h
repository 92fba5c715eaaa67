#pragma once
// NetshPlan: the commands lanvo-netsh runs for one request, decided from plain facts.
//
// Through NetworkManager (when it manages the connection; it asks polkit itself):
//   nmcli connection modify id CONN ipv4.method manual ipv4.addresses A/P ipv4.gateway G|""
//   nmcli connection modify id CONN ipv4.method auto ipv4.addresses "" ipv4.gateway ""
//   nmcli --wait S connection up id CONN        (S: up to 20, what the deadline leaves)
// and when that activation fails, after the profile's old values are written back:
//   nmcli --wait S connection up id CONN        (or `down` when it was not active before)
// Else through iproute2 on interface IF (never on a NetworkManager connection, which would
// revert it), stopping a dhclient of ours on IF first. The address change is one `ip -4 -batch -`
// run reading its commands from standard input, so the link is never left between the flush
// and the new address by a program ended half-way:
//   static: addr flush dev IF / addr replace A/P dev IF / link set dev IF up /
//           route flush exact 0.0.0.0/0 dev IF / [route replace default via G dev IF metric N]
//   dhcp:   addr flush dev IF / route flush exact 0.0.0.0/0 dev IF / link set dev IF up, then
//           dhclient -4 -1 -pf /run/dhclient.IF.pid -lf /var/lib/dhcp/dhclient.IF.leases IF
// Pure: no system is asked here, so tests check the exact vectors.
#include <string>
#include <vector>

#include "source/src/localnet/NetshLimits.h"
#include "tools/netsh/NetshRequest.h"

namespace lanvo::netsh {

struct Step {
  std::vector<std::string> argv;  // argv[0] is the program
  bool mayFail = false;           // cleanup whose failure changes nothing
  std::string input = {};         // the program's standard input, when not empty
};

// The whole change, NetworkManager's queries included, ends within this time, counted from
// the moment the change may begin (after authorization): below the 30 s its caller waits
// from then, so that nothing of it goes on after the caller has given up.
constexpr int kDeadlineMs = static_cast<int>(lanvo::netsh_limits::kChangeMs);
// Seconds NetworkManager's activation may take at most, within the deadline.
constexpr int kActivationSeconds = 20;

// True when `ifname` reads as one word in an `ip -batch` line (no quote, comment or escape
// character), which every name iproute2 itself prints does.
bool batchSafeName(const std::string& ifname);

std::vector<Step> networkManagerPlan(const NetshRequest& request, const std::string& connection,
                                     int activationSeconds = kActivationSeconds);
// After a failed activation whose profile was written back: the activation that makes the
// live connection take the old values again, or, for a connection that was not active before,
// the one that takes it down (`seconds` as in --wait).
Step reactivationStep(const std::string& connection, bool wasActive, int seconds);

std::vector<Step> iproutePlan(const NetshRequest& request, const std::string& ifname,
                              bool stopDhclient);

std::string dhclientPidFile(const std::string& ifname);
std::string dhclientLeaseFile(const std::string& ifname);

}  // namespace lanvo::netsh
