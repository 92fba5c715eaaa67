// The Apply command's checks as one pure function: what it refuses (with the reason), what it
// asks and in which order, for the window and lanvo-cli configure alike.
#include <gtest/gtest.h>

#include <memory>

#include "source/src/config/ApplyWarnings.h"
#include "tests/devices/FakeScan.h"

namespace lanvo {
namespace {

// Builds a device list from made-up scan records, gives its rows new addresses and checks what
// applyWarnings says about them. A test calls devices() first, since that fills the scan and
// creates the list; then it sets addresses by row number and passes mask and gateway with each
// call. The result follows the list's current state, so one test can change a row and ask again.
// Conflicts and a missing mask are reported apart from the questions.
class ApplyWarningsTest : public ::testing::Test {
 protected:
  test::FakeScan scan;
  std::unique_ptr<DeviceList> list;

  void devices(int n) {
    for (int i = 0; i < n; ++i) {
      test::FakeDevice d;
      d.ip = "172.16.0." + std::to_string(10 + i);
      d.mac = "00-1b-2c-00-00-" + std::to_string(10 + i);
      scan.texts.push_back(test::deviceXml(d));
    }
    // The scan callback uses this fixture's scan, which is declared before list and so outlives
    // it. Row 0 gets the MAC 00-1b-2c-00-00-10, and row 1 ends in 11.
    list = std::make_unique<DeviceList>(
        [] {
          return LocalAdapter{IpAddress("192.168.50.2"), MacAddress()};
        },
        [this](int i, char* b, int l) { return scan.read(i, b, l); });
    list->rebuildFromScan();
  }
};

TEST_F(ApplyWarningsTest, QuestionsComeOnceEachInRowOrder) {
  devices(3);
  for (std::size_t i = 0; i < 3; ++i)
    list->setNewIpManually(i, IpAddress("10.0.0." + std::to_string(20 + i)));
  const IpAddress mask("255.255.255.0");
  ApplyWarnings w = applyWarnings(*list, mask, IpAddress("10.0.0.1"));
  EXPECT_FALSE(w.refused());
  EXPECT_TRUE(w.questions.empty());

  // The gateway elsewhere: asked once, at the first row.
  w = applyWarnings(*list, mask, IpAddress("10.0.1.1"));
  EXPECT_EQ(w.questions, std::vector<ApplyQuestion>{ApplyQuestion::kGatewayOutsideSubnet});

  // The third row leaves the first row's subnet: the gateway question comes first (row 0),
  // then the range question (row 2).
  list->setNewIpManually(2, IpAddress("10.0.1.22"));
  w = applyWarnings(*list, mask, IpAddress("10.0.1.1"));
  EXPECT_EQ(w.questions, (std::vector<ApplyQuestion>{ApplyQuestion::kGatewayOutsideSubnet,
                                                     ApplyQuestion::kOutsideSubnet}));
  w = applyWarnings(*list, mask, IpAddress());
  EXPECT_EQ(w.questions, std::vector<ApplyQuestion>{ApplyQuestion::kOutsideSubnet})
      << "no gateway, no question";

  // The rows still hold new addresses, and the empty mask would count as missing for manual
  // addresses, but DHCP turns off both checks.
  list->setAddressMode(lanvo::AddressMode::kDhcp);
  w = applyWarnings(*list, IpAddress(), IpAddress());
  EXPECT_TRUE(w.questions.empty()) << "DHCP asks nothing";
  EXPECT_FALSE(w.refused());
  EXPECT_FALSE(w.maskMissing);
}

TEST_F(ApplyWarningsTest, ReservedAndSharedAddressesAreRefusedWithTheirReason) {
  devices(3);
  const IpAddress mask("255.255.255.0");
  const IpAddress gateway("10.77.0.254");
  list->setNewIpManually(0, IpAddress("10.77.0.255"));
  list->setNewIpManually(1, IpAddress("10.77.0.254"));
  list->setNewIpManually(2, IpAddress("10.77.0.0"));
  ApplyWarnings w = applyWarnings(*list, mask, gateway);
  ASSERT_TRUE(w.refused());
  ASSERT_EQ(w.conflicts.size(), 3u);
  EXPECT_EQ(w.conflicts[0].reason, AddressConflict::kBroadcastAddress);
  EXPECT_EQ(w.conflicts[1].reason, AddressConflict::kGatewayAddress);
  EXPECT_EQ(w.conflicts[2].reason, AddressConflict::kNetworkAddress);
  EXPECT_EQ(conflictMessage(*list, w.conflicts[0]),
            "New IP 10.77.0.255 of 00-1b-2c-00-00-10 is the broadcast address of the subnet");

  list->setNewIpManually(0, IpAddress("10.77.0.40"));
  list->setNewIpManually(1, IpAddress("10.77.0.40"));
  list->setNewIpManually(2, IpAddress("10.77.0.41"));
  w = applyWarnings(*list, mask, gateway);
  ASSERT_EQ(w.conflicts.size(), 2u);
  EXPECT_EQ(w.conflicts[0].reason, AddressConflict::kShared);
  EXPECT_EQ(w.conflicts[1].row, 1u);

  list->setNewIpManually(1, IpAddress("10.77.0.42"));
  // The addresses are distinct again, so the absent mask is what remains, and it is reported in
  // its own flag instead of as a conflict.
  w = applyWarnings(*list, IpAddress(), gateway);
  EXPECT_TRUE(w.conflicts.empty());
  EXPECT_TRUE(w.maskMissing);
}

TEST_F(ApplyWarningsTest, NothingTickedIsNothingToApply) {
  devices(2);
  ApplyWarnings w = applyWarnings(*list, IpAddress("255.255.255.0"), IpAddress());
  EXPECT_TRUE(w.nothingToApply);
  EXPECT_TRUE(w.refused());
  EXPECT_TRUE(w.conflicts.empty());
}

}  // namespace
}  // namespace lanvo
