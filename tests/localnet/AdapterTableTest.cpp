/*
 * Checks the adapter table and the DNS server list against made-up system data. A test installs a
 * source function in the platform layer, loadAdapters fills the shared table from it, and the
 * lookups then read that table without asking the source again. The table and the sources are
 * global to the process, so the fixture resets both after each test.
 */
#include "source/src/localnet/AdapterTable.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/Adapters.h"
#include "source/src/localnet/DnsServers.h"
#include "tests/localnet/FakePrograms.h"

namespace lanvo {
namespace {

using platform::adapters::Adapter;

Adapter adapter(const std::string& name, const std::string& address,
                const std::string& mask = "255.255.255.0", std::uint8_t lastMacByte = 1) {
  Adapter a;
  a.name = name;
  a.address = address;
  a.mask = mask;
  a.hardware = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, lastMacByte, 0xaa, 0xbb};
  a.hardwareLength = 8;  // longer hardware addresses keep their first 6 bytes
  return a;
}

class AdapterTable : public test::FakePrograms {
 protected:
  void TearDown() override {
    // The sources are reset before the reload; the other way round, the test's own adapters would
    // be loaded again and reach the next test.
    platform::adapters::setSource({});
    platform::adapters::setDnsSource({});
    loadAdapters();
    FakePrograms::TearDown();
  }
  void use(std::vector<Adapter> adapters) {
    // The lambda holds its own copy of the list, since the source stays installed after this call
    // returns and later reloads ask it again.
    platform::adapters::setSource(
        [adapters] { return std::optional<std::vector<Adapter>>(adapters); });
    loadAdapters();
  }
};

TEST_F(AdapterTable, SkipsAdaptersWithoutIPv4AndKeepsOrder) {
  write("conn-lo", "Office LAN\n");
  Adapter wifi = adapter("wlan0", "0.0.0.0");
  Adapter lan = adapter("lo", "192.168.1.20", "255.255.255.0", 2);
  lan.gateway = "192.168.1.1";
  lan.dhcpEnabled = true;
  lan.dhcpServer = "192.168.1.1";
  Adapter other = adapter("nosuchif7", "10.0.0.5", "255.0.0.0", 3);
  use({wifi, lan, other});

  ASSERT_EQ(adapterCount(), 2u);
  // The reference from findAdapter is read over several lines, so the lock is held to keep a
  // reload from changing the entry meanwhile. The mutex is recursive, so this thread may take it
  // again.
  std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
  const AdapterInfo& first = findAdapter();
  EXPECT_EQ(first.connectionName, "Office LAN");  // through the registry's connection key
  EXPECT_EQ(first.address.toString(), "192.168.1.20");
  EXPECT_EQ(first.mask.toString(), "255.255.255.0");
  EXPECT_EQ(first.gateway.toString(), "192.168.1.1");
  EXPECT_EQ(first.mac.toString(), "00-1b-2c-3d-4e-02");
  EXPECT_TRUE(first.dhcpEnabled);
  EXPECT_EQ(first.dhcpServer.toString(), "192.168.1.1");
  // An interface the system does not know has no connection key: empty name.
  EXPECT_EQ(adapterEntry(1).connectionName, "");
  EXPECT_FALSE(adapterEntry(1).gateway.isSet());

  EXPECT_EQ(adapterAddress().toString(), "192.168.1.20");
  EXPECT_EQ(adapterAddress(IpAddress("10.9.8.7")).toString(), "10.0.0.5");
  EXPECT_EQ(adapterMask(IpAddress("10.9.8.7")).toString(), "255.0.0.0");
  EXPECT_EQ(adapterAddress(IpAddress("172.16.0.1")).toString(),
            "192.168.1.20");  // no subnet: entry 0
  EXPECT_EQ(adapterMac(IpAddress("10.1.1.1")).toString(), "00-1b-2c-3d-4e-03");
  EXPECT_FALSE(adapterDhcpEnabled(IpAddress("10.1.1.1")));
  EXPECT_EQ(adapterGateway().toString(), "192.168.1.1");
}

TEST_F(AdapterTable, KeepsTheFirst64) {
  std::vector<Adapter> many;
  for (int i = 0; i < 70; ++i)
    many.push_back(adapter("if" + std::to_string(i), "10.0." + std::to_string(i) + ".1"));
  // Of the 70 adapters, numbers 0 to 63 stay. Index 64 is past the end and yields an entry without
  // an address.
  use(many);
  EXPECT_EQ(adapterCount(), kMaxAdapters);
  EXPECT_EQ(adapterEntry(63).address.toString(), "10.0.63.1");
  EXPECT_FALSE(adapterEntry(64).address.isSet());
}

TEST_F(AdapterTable, FailedQueryLeavesAnEmptyLoadedTable) {
  use({adapter("lo", "192.168.1.20")});
  ASSERT_EQ(adapterCount(), 1u);
  int calls = 0;
  // An empty optional means the query failed, unlike a list with no adapters. The lambda refers to
  // the local counter, which is gone by TearDown; that works only because TearDown replaces the
  // source before it reloads.
  platform::adapters::setSource([&calls] {
    ++calls;
    return std::optional<std::vector<Adapter>>();
  });
  loadAdapters();
  EXPECT_EQ(adapterCount(), 0u);
  // Nothing of the earlier load stays behind in entry 0.
  EXPECT_FALSE(adapterAddress().isSet());
  EXPECT_TRUE(adapterMac().isZero());
  std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
  EXPECT_EQ(findAdapter().connectionName, "");
  EXPECT_EQ(calls, 1);  // loaded once; lookups do not reload
}

TEST_F(AdapterTable, ReadersAndReloadsFromSeveralThreads) {
  use({adapter("if0", "10.0.0.1", "255.255.255.0", 1),
       adapter("if1", "10.0.1.1", "255.255.255.0", 2)});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) {
        // Thread 0 reloads five times, at i = 0, 10, 20, 30 and 40, while all four threads look
        // up. Every reload brings the same data, so any other answer means a lookup saw a table in
        // the middle of a change.
        if (t == 0 && i % 10 == 0) loadAdapters();
        // Entry 0 is never seen half filled.
        IpAddress a = adapterAddress();
        MacAddress m = adapterMac();
        EXPECT_EQ(a.toString(), "10.0.0.1");
        EXPECT_EQ(m.toString(), "00-1b-2c-3d-4e-01");
        EXPECT_EQ(adapterAddress(IpAddress("10.0.1.9")).toString(), "10.0.1.1");
      }
    });
  }
  // All threads must end before TearDown swaps the source and reloads.
  for (std::thread& th : threads) th.join();
}

TEST_F(AdapterTable, DnsServersKeepIPv4InOrder) {
  // The IPv6 addresses, with or without a zone, and the text that is no address drop out, which
  // leaves two of five.
  platform::adapters::setDnsSource([] {
    return std::optional<std::vector<std::string>>(
        {"10.0.0.53", "fe80::1%eth0", "::1", "1.1.1.1", "bogus"});
  });
  std::vector<IpAddress> servers = dnsServers();
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].toString(), "10.0.0.53");
  EXPECT_EQ(servers[1].toString(), "1.1.1.1");
  platform::adapters::setDnsSource([] { return std::optional<std::vector<std::string>>(); });
  EXPECT_TRUE(dnsServers().empty());
}

}  // namespace
}  // namespace lanvo
