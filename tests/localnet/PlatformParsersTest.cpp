// The adapter layer's readers of system files, driven by fixture texts, and its choice of
// the links a broadcast leaves on, driven by a fabricated interface list.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <fstream>
#include <iterator>

#include "platform/Adapters.h"
#include "tests/platform-registry/TempRegistry.h"

namespace platform::adapters {
namespace {

TEST(AdapterFiles, DefaultGatewaysFromRouteTable) {
  const char* route =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
      "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "eth0\t00000000\t0201A8C0\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"
      "wlan0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"  // on-link default, no
                                                                       // gateway
      "eth1\t00000000\t010010AC\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"   // not up
      "eth2\t00000000\t01000A0A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "bad\tXYZ\n";
  std::map<std::string, std::string> gw = parseRouteTable(route);
  ASSERT_EQ(gw.size(), 2u);
  EXPECT_EQ(gw["eth0"], "192.168.1.1");  // the first default route of the interface
  EXPECT_EQ(gw["eth2"], "10.10.0.1");
}

TEST(AdapterFiles, ResolvConfAndTheResolvedStub) {
  lanvo::test::TempDir dir;
  const std::string plain = dir.path() + "/plain.conf";
  const std::string stub = dir.path() + "/stub.conf";
  const std::string upstream = dir.path() + "/upstream.conf";
  std::ofstream(plain)
      << "# generated\nsearch lan\nnameserver 192.168.1.1\n  nameserver\t8.8.8.8 \n"
         "nameserver fe80::1%eth0\nnameserver not-an-address\noptions edns0\n";
  std::ofstream(stub) << "nameserver 127.0.0.53\noptions edns0 trust-ad\n";
  std::ofstream(upstream) << "nameserver 10.0.0.2\nnameserver 10.0.0.3\n";

  EXPECT_EQ(systemDnsServers(plain, upstream),
            (std::vector<std::string>{"192.168.1.1", "8.8.8.8", "fe80::1%eth0"}));
  EXPECT_EQ(systemDnsServers(stub, upstream), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
  // Without the upstream file the stub is what there is.
  EXPECT_EQ(systemDnsServers(stub, dir.path() + "/missing"),
            std::vector<std::string>{"127.0.0.53"});
  EXPECT_FALSE(systemDnsServers(dir.path() + "/missing", upstream));
}

TEST(AdapterFiles, DhcpServerFromNewestLeaseOfTheInterface) {
  const char* leases =
      "lease {\n  interface \"eth0\";\n  fixed-address 10.0.0.9;\n"
      "  option dhcp-server-identifier 10.0.0.1;\n}\n"
      "lease {\n  interface \"wlan0\";\n  option dhcp-server-identifier 172.16.0.1;\n}\n"
      "lease {\n  interface \"eth0\";\n  option dhcp-server-identifier 10.0.0.254;\n}\n"
      "lease {\n  interface \"eth0\";\n  option dhcp-server-identifier 10.9.9.9;\n";  // cut off
  EXPECT_EQ(parseDhclientLeases(leases, "eth0"), "10.0.0.254");
  EXPECT_EQ(parseDhclientLeases(leases, "wlan0"), "172.16.0.1");
  EXPECT_EQ(parseDhclientLeases(leases, "eth1"), "");
}

TEST(AdapterFiles, SystemListHasNoLoopback) {
  std::optional<std::vector<Adapter>> all = systemList();
  ASSERT_TRUE(all);
  for (const Adapter& a : *all) EXPECT_NE(a.name, "lo");
}

}  // namespace
}  // namespace platform::adapters

namespace platform::adapters {
namespace {

// One getifaddrs entry of a fabricated list.
struct FakeIfaddr {
  ifaddrs entry{};
  sockaddr_in address{};
  std::string name;
};

TEST(BroadcastLinks, OnlyLinksThatAreUpWithCarrierBroadcastAndIpv4) {
  const unsigned usable = IFF_UP | IFF_RUNNING | IFF_BROADCAST;
  struct Row {
    const char* name;
    unsigned flags;
    int family;
    const char* address;
  };
  const Row rows[] = {
      {"lo", usable | IFF_LOOPBACK, AF_INET, "127.0.0.1"},
      {"eth0", usable, AF_INET, "192.168.1.20"},
      {"eth0", usable, AF_INET, "192.168.2.20"},  // a second address: the first is the link's
      {"eth1", IFF_UP | IFF_BROADCAST, AF_INET, "10.0.0.5"},       // cable pulled: no carrier
      {"eth2", IFF_RUNNING | IFF_BROADCAST, AF_INET, "10.0.1.5"},  // switched off
      {"tun0", IFF_UP | IFF_RUNNING | IFF_POINTOPOINT, AF_INET, "10.8.0.2"},
      {"eth3", usable, AF_PACKET, nullptr},  // no IPv4 address
      {"wlan0", usable, AF_INET, "172.16.0.9"},
      {"eth4", usable, AF_INET, "0.0.0.0"},
  };
  std::vector<FakeIfaddr> list(std::size(rows));
  for (std::size_t i = 0; i < list.size(); ++i) {
    FakeIfaddr& f = list[i];
    f.name = rows[i].name;
    f.entry.ifa_name = f.name.data();
    f.entry.ifa_flags = rows[i].flags;
    f.address.sin_family = static_cast<sa_family_t>(rows[i].family);
    if (rows[i].address) inet_pton(AF_INET, rows[i].address, &f.address.sin_addr);
    f.entry.ifa_addr = reinterpret_cast<sockaddr*>(&f.address);
    f.entry.ifa_next = i + 1 < list.size() ? &list[i + 1].entry : nullptr;
  }
  std::vector<BroadcastLink> links = broadcastLinksOf(&list[0].entry);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].name, "eth0");
  EXPECT_EQ(links[0].address, list[1].address.sin_addr.s_addr);
  EXPECT_EQ(links[1].name, "wlan0");
  EXPECT_TRUE(broadcastLinksOf(nullptr).empty());
}

}  // namespace
}  // namespace platform::adapters
