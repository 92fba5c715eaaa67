/*
 * Gathers what Linux knows about the network interfaces and name servers by joining several system
 * sources into plain records. systemList() builds adapters from getifaddrs, then adds gateways
 * from the route table, lease state from a netlink dump and the DHCP server from lease files. The
 * parsers take text instead of paths, so they work the same on real files and on fixtures. list()
 * and dnsServers() are the switch points: they run an installed replacement source if there is
 * one, else the system reading. Those two sources, guarded by one mutex, are the state kept
 * between calls.
 */
#include "platform/Adapters.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/NetlinkDump.h"

namespace platform::adapters {
namespace {

// Guards both source slots below; held just long enough to copy or replace one, not while a source
// runs.
std::mutex g_sourceMutex;
// An empty function here means the system reading is used.
Source g_source;
DnsSource g_dnsSource;

std::string readFile(const std::string& path, bool* ok = nullptr) {
  std::ifstream in(path);
  // Taken right after opening, so it tells a file that cannot be opened from one that is merely
  // empty; both give an empty text.
  if (ok) *ok = static_cast<bool>(in);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string dotted(const in_addr& a) {
  char buf[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &a, buf, sizeof buf) ? std::string(buf) : std::string("0.0.0.0");
}

// Splits on blanks, tabs and carriage returns, so files with CRLF line ends parse too. The results
// are views into `line` and must not outlive its text.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
    std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r') ++pos;
    // Trailing blanks move pos to the end without a word; this test keeps an empty view out of the
    // result.
    if (pos > start) out.push_back(line.substr(start, pos - start));
  }
  return out;
}

// Passes each line without its newline, as a view that lasts as long as `text`. Empty lines are
// passed too: "a\n\nb" gives "a", "" and "b", while a final newline adds no extra line.
template <typename F>
void forEachLine(std::string_view text, F&& f) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a newline ends at the text's end; pos then becomes size + 1, which stops
    // the loop.
    if (end == std::string_view::npos) end = text.size();
    f(text.substr(pos, end - pos));
    pos = end + 1;
  }
}

// Interface index -> addresses (network order) that carry no permanent flag, i.e. have a lease.
std::map<unsigned, std::vector<in_addr_t>> dynamicAddresses() {
  std::map<unsigned, std::vector<in_addr_t>> result;
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  // Failure here or in the request gives an empty map, so the adapters are then reported without
  // DHCP.
  if (fd < 0) return result;
  ifaddrmsg message{};
  message.ifa_family = AF_INET;
  if (sendNetlinkDump(fd, RTM_GETADDR, 1, message) != 0) {
    ::close(fd);
    return result;
  }
  std::vector<char> buf(32768);
  bool done = false;
  // The kernel may spread a dump over several datagrams, so reading goes on until a DONE or ERROR
  // message or a failed receive.
  while (!done) {
    ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    const std::size_t got = static_cast<std::size_t>(n);
    std::size_t next = 0;
    while (next + sizeof(nlmsghdr) <= got) {
      auto* h = reinterpret_cast<nlmsghdr*>(buf.data() + next);
      // The length comes from the message itself: one below the header size would stall the walk,
      // one beyond the received bytes would read past them.
      if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > got - next) break;
      // Advances before the type checks, so the `continue` below moves on to the next message.
      // Alignment may carry `next` past `got`; the loop condition then ends the walk.
      next += NLMSG_ALIGN(h->nlmsg_len);
      if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
        done = true;
        break;
      }
      if (h->nlmsg_type != RTM_NEWADDR || h->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) continue;
      auto* msg = static_cast<ifaddrmsg*>(NLMSG_DATA(h));
      // The header field holds just 8 bits of flags; an IFA_FLAGS attribute, when present,
      // replaces it with the full 32.
      std::uint32_t flags = msg->ifa_flags;
      in_addr_t local = 0;
      bool haveLocal = false;
      int attrLen = static_cast<int>(IFA_PAYLOAD(h));
      for (rtattr* a = IFA_RTA(msg); RTA_OK(a, attrLen); a = RTA_NEXT(a, attrLen)) {
        if (a->rta_type == IFA_FLAGS && RTA_PAYLOAD(a) >= sizeof(std::uint32_t)) {
          std::memcpy(&flags, RTA_DATA(a), sizeof flags);
        } else if ((a->rta_type == IFA_LOCAL || (a->rta_type == IFA_ADDRESS && !haveLocal)) &&
                   RTA_PAYLOAD(a) >= sizeof(in_addr_t)) {
          // On a point-to-point link IFA_ADDRESS is the peer and IFA_LOCAL our own address, so
          // IFA_LOCAL wins in either order: it overwrites an earlier IFA_ADDRESS, and haveLocal
          // keeps a later one out.
          std::memcpy(&local, RTA_DATA(a), sizeof local);
          haveLocal = a->rta_type == IFA_LOCAL || haveLocal;
        }
      }
      if (!(flags & IFA_F_PERMANENT)) result[msg->ifa_index].push_back(local);
    }
  }
  ::close(fd);
  return result;
}

// The DHCP server of `ifname` from the lease files of dhclient or NetworkManager.
std::string leaseServer(const std::string& ifname) {
  // Tries the interface's own dhclient file first, then the shared one. A missing file reads as
  // empty text and yields no server, so the search moves on to NetworkManager.
  for (const std::string& path : {"/var/lib/dhcp/dhclient." + ifname + ".leases",
                                  std::string("/var/lib/dhcp/dhclient.leases")}) {
    std::string server = parseDhclientLeases(readFile(path), ifname);
    if (!server.empty()) return server;
  }
  const std::string dir = "/var/lib/NetworkManager";
  // The leading hyphen makes the match exact: for eth0, "-eth0.lease" does not match a file ending
  // in "-veth0.lease".
  const std::string suffix = "-" + ifname + ".lease";
  std::string server;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      // The size test must come before compare(), whose start position would otherwise wrap below
      // zero for a short name.
      if (name.rfind("internal-", 0) != 0 || name.size() < suffix.size() ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      forEachLine(readFile(dir + "/" + name), [&](std::string_view line) {
        // 15 is the length of "SERVER_ADDRESS=".
        if (line.rfind("SERVER_ADDRESS=", 0) == 0) server = std::string(line.substr(15));
      });
      if (!server.empty()) break;
    }
    ::closedir(d);
  }
  return server;
}

}  // namespace

std::vector<std::string> parseResolvConf(std::string_view text) {
  std::vector<std::string> servers;
  forEachLine(text, [&](std::string_view line) {
    std::vector<std::string_view> w = words(line);
    // A commented-out entry drops out here, since its first word is not exactly "nameserver".
    if (w.size() < 2 || w[0] != "nameserver") return;
    std::string addr(w[1]);
    // A link-local IPv6 server may carry its zone ("%eth0"); the address itself is enough here.
    unsigned char buf[sizeof(in6_addr)];
    // Without a '%' find() gives npos and substr() keeps the whole text. The check uses the bare
    // address, but the list gets the entry with its zone.
    std::string bare = addr.substr(0, addr.find('%'));
    if (inet_pton(AF_INET, bare.c_str(), buf) == 1 || inet_pton(AF_INET6, bare.c_str(), buf) == 1)
      servers.push_back(addr);
  });
  return servers;
}

std::map<std::string, std::string> parseRouteTable(std::string_view text) {
  std::map<std::string, std::string> gateways;
  bool header = true;
  forEachLine(text, [&](std::string_view line) {
    if (header) {  // "Iface Destination Gateway Flags RefCnt Use Metric Mask ..."
      header = false;
      return;
    }
    std::vector<std::string_view> w = words(line);
    if (w.size() < 8) return;
    // At most 8 digits are accepted, so the value cannot overflow 32 bits.
    auto hex = [](std::string_view s, std::uint32_t& v) {
      if (s.empty() || s.size() > 8) return false;
      v = 0;
      for (char c : s) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                         : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<std::uint32_t>(d);
      }
      return true;
    };
    std::uint32_t dest = 0, gw = 0, flags = 0, mask = 0;
    if (!hex(w[1], dest) || !hex(w[2], gw) || !hex(w[3], flags) || !hex(w[7], mask)) return;
    constexpr std::uint32_t kUp = 0x1, kGateway = 0x2;
    // A default route has destination and mask 0, and both flag bits must be set: flags 0003 pass,
    // 0001 (up, but no gateway) does not.
    if (dest != 0 || mask != 0 || (flags & (kUp | kGateway)) != (kUp | kGateway)) return;
    // The kernel prints the address as the 32-bit word it stores, which is in network order.
    in_addr a{};
    // On a little-endian machine "0101A8C0" becomes the word 0x0101A8C0, whose bytes in memory are
    // C0 A8 01 01: 192.168.1.1.
    a.s_addr = gw;
    gateways.emplace(std::string(w[0]), dotted(a));  // the first default route wins
  });
  return gateways;
}

std::string parseDhclientLeases(std::string_view text, std::string_view ifname) {
  std::string server;
  bool inLease = false;
  bool ours = false;
  std::string leaseServer;
  // A small state machine: values gathered inside a lease block count only at its closing brace,
  // so a block cut off at the end of the file is ignored.
  forEachLine(text, [&](std::string_view line) {
    std::vector<std::string_view> w = words(line);
    if (w.empty()) return;
    if (w[0] == "lease" && w.size() >= 2 && w[1] == "{") {
      inLease = true;
      // Reset per block, so a lease without an interface line is not credited to the previous
      // block's interface.
      ours = false;
      leaseServer.clear();
    } else if (inLease && w[0] == "}") {
      if (ours && !leaseServer.empty()) server = leaseServer;  // later leases are newer
      inLease = false;
    } else if (inLease && w[0] == "interface" && w.size() >= 2) {
      std::string_view name = w[1];
      if (!name.empty() && name.back() == ';') name.remove_suffix(1);
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
      // Only noted here and judged at the brace, so the interface and option lines may come in
      // either order.
      ours = name == ifname;
    } else if (inLease && w[0] == "option" && w.size() >= 3 && w[1] == "dhcp-server-identifier") {
      std::string_view v = w[2];
      if (!v.empty() && v.back() == ';') v.remove_suffix(1);
      leaseServer = std::string(v);
    }
  });
  return server;
}

std::optional<std::vector<Adapter>> systemList() {
  ifaddrs* all = nullptr;
  // The one failure that gives nullopt; unreadable routes, leases or netlink data just leave an
  // adapter's defaults in place.
  if (::getifaddrs(&all) != 0) return std::nullopt;

  // getifaddrs returns one entry per address, so entries of an interface are merged by index; the
  // ordered map also gives the result its order.
  std::map<unsigned, Adapter> byIndex;
  for (ifaddrs* i = all; i; i = i->ifa_next) {
    if (!i->ifa_name || (i->ifa_flags & IFF_LOOPBACK)) continue;
    unsigned index = ::if_nametoindex(i->ifa_name);
    if (index == 0) continue;
    Adapter& a = byIndex[index];
    a.name = i->ifa_name;
    // An interface without an address is still listed, with its defaults.
    if (!i->ifa_addr) continue;
    if (i->ifa_addr->sa_family == AF_PACKET && a.hardwareLength == 0) {
      auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
      // Capped at the array's 8 bytes, as link-layer addresses can be longer.
      a.hardwareLength = std::min<std::size_t>(ll->sll_halen, a.hardware.size());
      std::memcpy(a.hardware.data(), ll->sll_addr, a.hardwareLength);
    } else if (i->ifa_addr->sa_family == AF_INET && a.address == "0.0.0.0") {
      a.address = dotted(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr);
      if (i->ifa_netmask)
        a.mask = dotted(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr);
    }
  }
  ::freeifaddrs(all);

  std::map<std::string, std::string> gateways = parseRouteTable(readFile("/proc/net/route"));
  std::map<unsigned, std::vector<in_addr_t>> dynamic = dynamicAddresses();
  std::vector<Adapter> adapters;
  for (auto& [index, a] : byIndex) {
    if (auto g = gateways.find(a.name); g != gateways.end()) a.gateway = g->second;
    in_addr addr{};
    if (a.address != "0.0.0.0" && inet_pton(AF_INET, a.address.c_str(), &addr) == 1) {
      auto d = dynamic.find(index);
      // Judged by the reported address alone: another leased address on the same interface does
      // not count.
      a.dhcpEnabled = d != dynamic.end() &&
                      std::find(d->second.begin(), d->second.end(), addr.s_addr) != d->second.end();
    }
    if (a.dhcpEnabled) {
      std::string server = leaseServer(a.name);
      if (!server.empty()) a.dhcpServer = server;
    }
    adapters.push_back(std::move(a));
  }
  return adapters;
}

std::vector<BroadcastLink> broadcastLinksOf(const ifaddrs* list) {
  // Without carrier (a pulled cable) a datagram "leaves" without error and reaches nobody.
  constexpr unsigned kWanted = IFF_UP | IFF_RUNNING | IFF_BROADCAST;
  std::vector<BroadcastLink> links;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_name || !i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    // Compares against the whole mask because all three flags are needed; a test for nonzero would
    // accept one of them.
    if ((i->ifa_flags & kWanted) != kWanted || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const auto address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    // Skipped before the duplicate check, so a later entry of the same name can still supply the
    // address.
    if (address == 0) continue;
    bool seen = false;
    for (const BroadcastLink& l : links) seen = seen || l.name == i->ifa_name;
    if (!seen) links.push_back({i->ifa_name, 0, address});
  }
  return links;
}

bool interfaceExists(const std::string& name) {
  // IF_NAMESIZE includes the terminating null, so a name of that length or longer cannot belong to
  // an interface.
  return !name.empty() && name.size() < IF_NAMESIZE && ::if_nametoindex(name.c_str()) != 0;
}

std::vector<BroadcastLink> broadcastLinks() {
  ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return {};
  std::vector<BroadcastLink> links = broadcastLinksOf(all);
  ::freeifaddrs(all);
  // The names were copied into the links, so they remain valid after the list is freed.
  for (BroadcastLink& l : links) l.index = ::if_nametoindex(l.name.c_str());
  std::erase_if(links, [](const BroadcastLink& l) { return l.index == 0; });  // gone meanwhile
  // An alias label ("eth0:1") names an address of eth0 and resolves to eth0's index: one
  // link, or every scan and command would leave twice on it.
  std::vector<BroadcastLink> unique;
  for (BroadcastLink& l : links)
    if (std::none_of(unique.begin(), unique.end(),
                     [&](const BroadcastLink& u) { return u.index == l.index; }))
      unique.push_back(std::move(l));
  links = std::move(unique);
  std::sort(links.begin(), links.end(),
            [](const BroadcastLink& a, const BroadcastLink& b) { return a.index < b.index; });
  return links;
}

std::optional<std::vector<std::string>> systemDnsServers(const std::string& resolvConf,
                                                         const std::string& upstream) {
  bool ok = false;
  std::vector<std::string> servers = parseResolvConf(readFile(resolvConf, &ok));
  // An unreadable file gives nullopt, a readable one without name servers an empty list.
  if (!ok) return std::nullopt;
  // systemd-resolved's stub hides the real servers; its own file lists them.
  if (std::find(servers.begin(), servers.end(), "127.0.0.53") != servers.end()) {
    bool upstreamOk = false;
    std::vector<std::string> real = parseResolvConf(readFile(upstream, &upstreamOk));
    // If the upstream file cannot be opened, the stub's list is returned instead, as it is still a
    // usable answer.
    if (upstreamOk) return real;
  }
  return servers;
}

std::optional<std::vector<Adapter>> list() {
  Source source;
  {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    // Copied so that the source runs without the lock: one that calls setSource() itself would
    // otherwise deadlock on this non-recursive mutex, and a slow one would block other callers.
    source = g_source;
  }
  return source ? source() : systemList();
}

std::optional<std::vector<std::string>> dnsServers() {
  DnsSource source;
  {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    source = g_dnsSource;
  }
  return source ? source() : systemDnsServers();
}

// A list() call already under way keeps its own copy, so the old source may still be running after
// this returns.
void setSource(Source source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_source = std::move(source);
}

void setDnsSource(DnsSource source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_dnsSource = std::move(source);
}

}  // namespace platform::adapters
