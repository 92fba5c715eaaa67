// What the plan may hand out: the typed-address reader refuses forms that mean something else,
// and the subnet's network, broadcast and gateway addresses are never planned; typed ones are
// conflicts with their reason.
#include <gtest/gtest.h>

#include <memory>

#include "source/src/devices/AddressConflict.h"
#include "source/src/devices/DeviceList.h"
#include "source/src/devices/DottedQuad.h"
#include "tests/devices/FakeScan.h"

namespace lanvo {
namespace {

// An accepted text must give the address in the read column with port 0; a refused one must return
// false and leave the output as it was. An octet may have leading zeros up to three digits, so 001
// reads as 1 but 0010 is refused.
TEST(DottedQuad, AcceptsOnlyFourDecimalOctets) {
  struct Case {
    const char* text;
    const char* read;  // nullptr: refused
  };
  const Case cases[] = {
      {"192.168.1.10", "192.168.1.10"},
      {"192.168.001.010", "192.168.1.10"},  // decimal, never octal
      {"255.255.255.255", "255.255.255.255"},
      {"0.0.0.0", "0.0.0.0"},
      {"192.168.1", nullptr},    // the system would read 192.168.0.1
      {"10.0.0.5:80", nullptr},  // a port would make it another address in the plan
      {"0x0a.0.0.1", nullptr},
      {"10.0.0.256", nullptr},
      {"10.0.0.0010", nullptr},
      {"1.2.3.4.", nullptr},
      {".1.2.3", nullptr},
      {"1..2.3", nullptr},
      {" 10.0.0.1", nullptr},
      {"10.0.0.1 ", nullptr},
      {"10.0.0.-1", nullptr},
      {"+10.0.0.1", nullptr},
      {"", nullptr},
      {"host.example", nullptr},
      {"[::1]", nullptr},
  };
  for (const Case& c : cases) {
    IpAddress out = IpAddress::fromHostOrder(0x01020304);
    const bool ok = parseDottedQuad(c.text, out);
    EXPECT_EQ(ok, c.read != nullptr) << "'" << c.text << "'";
    if (c.read != nullptr) {
      EXPECT_EQ(out.toHostOrder(), IpAddress::fromHostOrder(out.toHostOrder()).toHostOrder());
      EXPECT_EQ(out.isSet() ? out.toString() : std::string("0.0.0.0"), c.read) << c.text;
      EXPECT_EQ(out.port(), 0) << c.text;
    } else {
      EXPECT_EQ(out, IpAddress::fromHostOrder(0x01020304))
          << "'" << c.text << "' left the value alone";
    }
  }
}

TEST(ReservedAddresses, NetworkBroadcastAndGatewayPerMask) {
  using C = AddressConflict;
  struct Case {
    const char* mask;
    const char* address;
    C kind;
  };
  const IpAddress gateway("10.1.2.1");
  const Case cases[] = {
      {"255.0.0.0", "10.0.0.0", C::kNetworkAddress},
      {"255.0.0.0", "10.255.255.255", C::kBroadcastAddress},
      {"255.0.0.0", "10.1.2.255", C::kNone},
      {"255.255.0.0", "10.1.0.0", C::kNetworkAddress},
      {"255.255.0.0", "10.1.255.255", C::kBroadcastAddress},
      {"255.255.0.0", "10.1.2.0", C::kNone},
      {"255.255.255.0", "10.1.2.0", C::kNetworkAddress},
      {"255.255.255.0", "10.1.2.255", C::kBroadcastAddress},
      {"255.255.255.0", "10.1.2.1", C::kGatewayAddress},
      {"255.255.255.0", "10.1.2.2", C::kNone},
      {"255.255.255.252", "10.1.2.4", C::kNetworkAddress},
      {"255.255.255.252", "10.1.2.7", C::kBroadcastAddress},
      {"255.255.255.252", "10.1.2.5", C::kNone},
      {"255.255.255.252", "10.1.2.6", C::kNone},
      // Point-to-point and host subnets: both (or the one) addresses are hosts'.
      {"255.255.255.254", "10.1.2.4", C::kNone},
      {"255.255.255.254", "10.1.2.5", C::kNone},
      {"255.255.255.255", "10.1.2.9", C::kNone},
      {"255.255.255.255", "10.1.2.1", C::kGatewayAddress},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reservedKind(IpAddress(c.address), IpAddress(c.mask), gateway), c.kind)
        << c.address << "/" << c.mask;
  EXPECT_EQ(reservedKind(IpAddress("10.1.2.0"), IpAddress(), IpAddress()), C::kNone)
      << "no mask, no gateway";
  // The gateway is matched by itself, so it stays reserved when no mask is known.
  EXPECT_EQ(reservedKind(IpAddress("10.1.2.1"), IpAddress(), gateway), C::kGatewayAddress);
}

// Plans addresses over a fake scan. The list's callback captures this and reads scan, so scan is
// declared first and destroyed after list.
class ReservedPlan : public ::testing::Test {
 protected:
  test::FakeScan scan;
  std::unique_ptr<DeviceList> list;

  // `n` devices far away from the plan's range, all ticked in order.
  void tickDevices(int n) {
    for (int i = 0; i < n; ++i) {
      test::FakeDevice d;
      d.ip = "172.16.0." + std::to_string(10 + i);
      d.mac = "00-1b-2c-00-00-" + std::to_string(10 + i);
      scan.texts.push_back(test::deviceXml(d));
    }
    // The device texts are in scan before the rebuild, and ticking comes last because it walks the
    // rows the rebuild made. The fixed adapter address keeps the test independent of the machine's
    // own network.
    list = std::make_unique<DeviceList>(
        [] {
          return LocalAdapter{IpAddress("192.168.50.2"), MacAddress()};
        },
        [this](int i, char* b, int l) { return scan.read(i, b, l); });
    list->rebuildFromScan();
    for (std::size_t i = 0; i < list->size(); ++i) list->setChecked(i, true);
  }
  std::vector<std::string> planned() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list->size(); ++i) out.push_back(list->entry(i).newIp.toString());
    return out;
  }
};

TEST_F(ReservedPlan, TheAutomaticPlanSkipsThem) {
  tickDevices(3);
  // What `lanvo-cli configure --start-ip 10.77.0.253 --mask 255.255.255.0 --gateway 10.77.0.254`
  // handed out before: .253, the gateway and the broadcast address.
  list->setNetwork(IpAddress("255.255.255.0"), IpAddress("10.77.0.254"));
  list->setStartIp(IpAddress("10.77.0.253"));
  EXPECT_EQ(planned(), (std::vector<std::string>{"10.77.0.253", "10.77.1.1", "10.77.1.2"}));
  EXPECT_EQ(list->lastAssigned(), IpAddress("10.77.1.2"));
  EXPECT_TRUE(list->canApply());

  list->setNetwork(IpAddress("255.255.255.252"), IpAddress());
  list->setStartIp(IpAddress("10.0.0.3"));
  // The start address is tested too: in /30 blocks .3 is a broadcast and .4 a network address, so
  // the plan opens at .5, takes .6, skips .7 and .8 and ends at .9.
  EXPECT_EQ(planned(), (std::vector<std::string>{"10.0.0.5", "10.0.0.6", "10.0.0.9"}));
  list->setNetwork(IpAddress("255.255.255.254"), IpAddress());
  EXPECT_EQ(planned(), (std::vector<std::string>{"10.0.0.3", "10.0.0.4", "10.0.0.5"}))
      << "/31: all hosts";
  list->setNetwork(IpAddress(), IpAddress());
  list->setStartIp(IpAddress("10.0.0.255"));
  EXPECT_EQ(planned(), (std::vector<std::string>{"10.0.0.255", "10.0.1.0", "10.0.1.1"}))
      << "no subnet known";
}

TEST_F(ReservedPlan, ATypedReservedAddressIsAConflictWithItsReason) {
  tickDevices(2);
  list->setNetwork(IpAddress("255.255.255.0"), IpAddress("10.77.0.254"));
  list->setStartIp(IpAddress("10.77.0.20"));
  ASSERT_TRUE(list->canApply());
  struct Case {
    const char* typed;
    AddressConflict reason;
  };
  const Case cases[] = {{"10.77.0.255", AddressConflict::kBroadcastAddress},
                        {"10.77.0.0", AddressConflict::kNetworkAddress},
                        {"10.77.0.254", AddressConflict::kGatewayAddress},
                        {"10.77.0.77", AddressConflict::kNone},
                        {"10.77.0.20", AddressConflict::kShared}};  // row 0's planned address
  for (const Case& c : cases) {
    list->setNewIpManually(1, IpAddress(c.typed));
    EXPECT_EQ(list->conflictOf(list->entry(1)), c.reason) << c.typed;
    EXPECT_EQ(list->isConflict(list->entry(1)), c.reason != AddressConflict::kNone) << c.typed;
    EXPECT_EQ(list->canApply(), c.reason == AddressConflict::kNone) << c.typed;
  }
  // The loop ends on a shared address, so this also shows that typing a free one clears the
  // conflict.
  list->setNewIpManually(1, IpAddress("10.77.0.50"));
  EXPECT_TRUE(list->canApply());
  list->setAddressMode(lanvo::AddressMode::kDhcp);
  list->setNewIpManually(1, IpAddress("10.77.0.255"));
  EXPECT_EQ(list->conflictOf(list->entry(1)), AddressConflict::kNone) << "DHCP mode plans nothing";
}

}  // namespace
}  // namespace lanvo
