#pragma once
// The PC's network adapters and DNS servers, as the local-PC layer sees them.
//
// `list()` reports every interface except loopback, in the system's order (by interface
// index), with its first IPv4 address, mask, default gateway, hardware address and DHCP state,
// all addresses as dotted texts ("0.0.0.0" when there is none) so that the caller parses them
// by its own address rules. `dnsServers()` reads resolv.conf; when it lists only the
// systemd-resolved stub (127.0.0.53) the upstream file of systemd-resolved is read instead.
//
// Sources: getifaddrs (addresses, masks, AF_PACKET hardware addresses), a netlink address
// dump (an address without the permanent flag has a lease: DHCP), /proc/net/route (gateways),
// dhclient and NetworkManager lease files (DHCP server). Tests replace the whole adapter or
// DNS source with `setSource` / `setDnsSource` and drive the parsers with fixture texts.
// `broadcastLinks()` is the narrower view a broadcast needs: the links it can leave on.
// Thread-safe.
#include <ifaddrs.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::adapters {

struct Adapter {
  std::string name;                 // interface name (what Windows calls the adapter name)
  std::string address = "0.0.0.0";  // first IPv4 address
  std::string mask = "0.0.0.0";     // its subnet mask
  std::string gateway = "0.0.0.0";  // first default gateway through this interface
  std::array<std::uint8_t, 8> hardware{};
  std::size_t hardwareLength = 0;
  bool dhcpEnabled = false;
  std::string dhcpServer = "0.0.0.0";
};

// A link a datagram to 255.255.255.255 can leave on: up with a carrier, able to broadcast,
// not loopback, with an IPv4 address (the link's first, in network order).
struct BroadcastLink {
  std::string name;
  unsigned index = 0;  // interface index
  std::uint32_t address = 0;
};

using Source = std::function<std::optional<std::vector<Adapter>>()>;
using DnsSource = std::function<std::optional<std::vector<std::string>>()>;

// The adapters, or nullopt when the system could not be asked.
std::optional<std::vector<Adapter>> list();

// DNS servers in the order the system uses them, or nullopt when none can be read.
std::optional<std::vector<std::string>> dnsServers();

// The links that can carry a broadcast now, by interface index; read afresh on every call,
// as links come and go. Empty when there is none or the system could not be asked.
std::vector<BroadcastLink> broadcastLinks();

// Whether the system has a network interface of that name (in any state).
bool interfaceExists(const std::string& name);

// The broadcast links of a getifaddrs list, in list order, index 0 (public for tests).
std::vector<BroadcastLink> broadcastLinksOf(const ifaddrs* list);

// Replace the system sources (tests); an empty function restores them.
void setSource(Source source);
void setDnsSource(DnsSource source);

// The systems' own readings, whatever source is installed.
std::optional<std::vector<Adapter>> systemList();
std::optional<std::vector<std::string>> systemDnsServers(
    const std::string& resolvConf = "/etc/resolv.conf",
    const std::string& upstream = "/run/systemd/resolve/resolv.conf");

// Parsers, public for tests.
// "nameserver" entries of a resolv.conf text, IPv4 and IPv6, in order.
std::vector<std::string> parseResolvConf(std::string_view text);
// Interface -> first default gateway (dotted) from a /proc/net/route text.
std::map<std::string, std::string> parseRouteTable(std::string_view text);
// The DHCP server of the newest lease for `ifname` in a dhclient lease file ("" if none).
std::string parseDhclientLeases(std::string_view text, std::string_view ifname);

}  // namespace platform::adapters
