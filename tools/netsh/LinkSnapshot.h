#pragma once
// LinkSnapshot: an interface's IPv4 addresses and routes as iproute2 prints them, read before
// lanvo-netsh changes the interface, and the `ip -batch` text that puts them back.
//
//   ip -4 -o addr show dev IF   ->  "3: lab0    inet 10.77.0.1/16 brd 10.77.255.255 scope global
//   lab0\ ..." ip -4 route show dev IF     ->  "default via 10.77.0.254 metric 1", "10.77.0.0/16
//   proto kernel ..."
//
// An `ip -batch` run is not all-or-nothing: when a later line fails, the earlier ones have
// already changed the link. The snapshot lets the caller undo that. Only words iproute2 itself
// prints are replayed, and only after checking that each is a plain token, so nothing read
// here can become another command. Pure: tests feed it text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanvo::netsh {

struct LinkSnapshot {
  // Arguments of "addr add ... dev IF", one entry per address, in the order printed.
  std::vector<std::string> addresses;
  // Arguments of "route replace ... dev IF" for every route of the main table that is not
  // the kernel's own prefix route (those come back with their address).
  std::vector<std::string> routes;
};

// Parses the two outputs above; nullopt when a line does not read as iproute2 prints it.
std::optional<LinkSnapshot> parseLinkSnapshot(std::string_view addrOutput,
                                              std::string_view routeOutput);

// The batch that puts `snapshot` back on `ifname`: flush, the addresses, the routes.
std::string restoreBatch(const LinkSnapshot& snapshot, const std::string& ifname);

}  // namespace lanvo::netsh
