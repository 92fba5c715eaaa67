// The plan against the answers of the wire: addresses in use are skipped round by round, a
// given one is a conflict naming address and MAC, a device's own address is never asked, and
// what cannot be asked is reported, not taken as free. The wire is a table of hosts here; the
// lab tests ask a real link.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "source/src/devices/DeviceList.h"
#include "source/src/devices/PlanAddressCheck.h"
#include "tests/devices/FakeScan.h"

namespace lanvo {
namespace {

test::FakeDevice dev(const std::string& ip, const std::string& mac, const std::string& name) {
  test::FakeDevice d;
  d.ip = ip;
  d.mac = mac;
  d.unitName = name;
  return d;
}

IpAddress ip(const char* text) { return IpAddress(text); }
const MacAddress kHostA = MacAddress::fromText("02-00-00-00-0a-0a");
const MacAddress kHostB = MacAddress::fromText("02-00-00-00-0b-0b");

class PlanAddressCheckTest : public ::testing::Test {
 protected:
  test::FakeScan scan;
  std::unique_ptr<DeviceList> list;
  // The hosts of the link 192.168.0.0/24; other addresses cannot be asked.
  std::map<IpAddress, MacAddress> hosts;
  bool linkUp = true;
  std::vector<std::vector<std::string>> rounds;  // what each round asked

  AddressProber prober() {
    return [this](const std::vector<IpAddress>& addresses, const ProbeProgress&) {
      rounds.emplace_back();
      std::vector<AddressAnswer> out;
      for (const IpAddress& a : addresses) {
        rounds.back().push_back(a.toString());
        AddressAnswer answer;
        answer.address = a;
        if (!linkUp) {
          answer.reason = "no network link is up";
          answer.noLink = true;
        } else if (!a.sameSubnet(ip("192.168.0.1"), ip("255.255.255.0"))) {
          answer.reason = "it lies in the subnet of no network link of this PC";
        } else if (const auto h = hosts.find(a); h != hosts.end()) {
          answer.state = AddressAnswer::State::InUse;
          answer.mac = h->second;
        } else {
          answer.state = AddressAnswer::State::Free;
        }
        out.push_back(answer);
      }
      return out;
    };
  }

  void scanDevices(const std::vector<test::FakeDevice>& devices) {
    for (const auto& d : devices) scan.texts.push_back(test::deviceXml(d));
    list = std::make_unique<DeviceList>(
        [] {
          return LocalAdapter{IpAddress("192.168.0.2"), MacAddress::fromText("aa-00-00-00-00-01")};
        },
        [this](int i, char* b, int l) { return scan.read(i, b, l); });
    list->rebuildFromScan();
  }
  std::size_t row(const std::string& name) const {
    for (std::size_t i = 0; i < list->size(); ++i)
      if (list->entry(i).name == std::wstring(name.begin(), name.end())) return i;
    ADD_FAILURE() << "no row " << name;
    return 0;
  }
  std::string planned(const std::string& name) const {
    const DeviceEntry& e = list->entry(row(name));
    return e.newIp.isSet() ? e.newIp.toString() : "-";
  }
};

TEST_F(PlanAddressCheckTest, AutomaticPlanSkipsAddressesInUseRoundByRound) {
  scanDevices({dev("192.168.0.50", "00-00-00-00-00-01", "X"),
               dev("192.168.0.51", "00-00-00-00-00-02", "Y"),
               dev("192.168.0.11", "00-00-00-00-00-03", "W")});
  hosts = {{ip("192.168.0.10"), kHostA}, {ip("192.168.0.13"), kHostB}};
  list->setChecked(row("X"), true);
  list->setChecked(row("Y"), true);
  list->setStartIp(ip("192.168.0.10"));
  ASSERT_EQ(planned("X"), "192.168.0.10");

  PlanAddressCheck check;
  check.run(*list, prober());
  EXPECT_EQ(planned("X"), "192.168.0.12");  // .11 is W's, a listed device: never asked
  EXPECT_EQ(planned("Y"), "192.168.0.14");
  EXPECT_EQ(list->lastAssigned(), ip("192.168.0.14"));
  const std::vector<std::vector<std::string>> asked{
      {"192.168.0.10", "192.168.0.12"}, {"192.168.0.13"}, {"192.168.0.14"}};
  EXPECT_EQ(rounds, asked);
  EXPECT_TRUE(check.conflicts(*list).empty());
  EXPECT_TRUE(check.notChecked(*list).empty());
  EXPECT_TRUE(list->canApply());

  // The knowledge stays with the list: a rescan and a new plan still skip them.
  list->rebuildFromScan();
  list->setStartIp(ip("192.168.0.10"));
  EXPECT_EQ(planned("X"), "192.168.0.12");
  EXPECT_EQ(planned("Y"), "192.168.0.14");
}

TEST_F(PlanAddressCheckTest, GivenAddressInUseIsAConflictNamingAddressAndMac) {
  scanDevices({dev("192.168.0.50", "00-00-00-00-00-01", "X"),
               dev("192.168.0.51", "00-00-00-00-00-02", "Y")});
  hosts = {{ip("192.168.0.20"), kHostA}};
  list->setNewIpManually(row("X"), ip("192.168.0.20"));
  list->setNewIpManually(row("Y"), ip("192.168.0.21"));
  PlanAddressCheck check;
  check.run(*list, prober());
  const std::vector<InUseConflict> conflicts = check.conflicts(*list);
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(conflicts[0].entry, &list->entry(row("X")));
  EXPECT_EQ(inUseText(conflicts[0].address, conflicts[0].answeredBy),
            "192.168.0.20 is in use by 02-00-00-00-0a-0a");
  EXPECT_EQ(planned("X"), "192.168.0.20");  // a typed address stays; it is the user's to change
  EXPECT_TRUE(list->isConflict(list->entry(row("X"))));
  EXPECT_FALSE(list->isConflict(list->entry(row("Y"))));
  EXPECT_FALSE(list->canApply());
  // In DHCP mode there is nothing to ask and nothing in conflict.
  list->setAddressMode(lanvo::AddressMode::kDhcp);
  EXPECT_TRUE(PlanAddressCheck().questions(*list).empty());
  EXPECT_FALSE(list->isConflict(list->entry(row("X"))));
}

TEST_F(PlanAddressCheckTest, ADeviceAnsweringForItsOwnAddressIsNoConflict) {
  // X keeps its own address; Y is planned an address that Y itself already answers for (an
  // earlier run that was cut short); the PC's own address is never planned.
  scanDevices({dev("192.168.0.10", "00-00-00-00-00-01", "X"),
               dev("192.168.0.51", "00-00-00-00-00-02", "Y")});
  hosts = {{ip("192.168.0.10"), MacAddress::fromText("00-00-00-00-00-01")},
           {ip("192.168.0.30"), MacAddress::fromText("00-00-00-00-00-02")}};
  list->setChecked(row("X"), true);
  list->setNewIpManually(row("Y"), ip("192.168.0.30"));
  list->setStartIp(ip("192.168.0.10"));
  PlanAddressCheck check;
  check.run(*list, prober());
  EXPECT_EQ(planned("X"), "192.168.0.10");
  EXPECT_EQ(rounds, (std::vector<std::vector<std::string>>{{"192.168.0.30"}}));
  EXPECT_TRUE(check.conflicts(*list).empty());
  EXPECT_TRUE(list->canApply());
}

TEST_F(PlanAddressCheckTest, WhatCannotBeAskedIsReportedNeverFree) {
  scanDevices({dev("192.168.0.50", "00-00-00-00-00-01", "X"),
               dev("192.168.0.51", "00-00-00-00-00-02", "Y")});
  list->setChecked(row("X"), true);
  list->setStartIp(ip("10.1.0.10"));  // another network: the devices may be meant for it
  PlanAddressCheck outside;
  outside.run(*list, prober());
  ASSERT_EQ(outside.notChecked(*list).size(), 1u);
  EXPECT_EQ(outside.notChecked(*list)[0].address, ip("10.1.0.10"));
  EXPECT_FALSE(outside.noLink());
  EXPECT_TRUE(list->canApply());

  // No link at all: the check cannot run; one round, and it says so.
  linkUp = false;
  rounds.clear();
  list->setChecked(row("Y"), true);
  list->setStartIp(ip("192.168.0.10"));
  PlanAddressCheck none;
  none.run(*list, prober());
  EXPECT_TRUE(none.noLink());
  EXPECT_EQ(rounds.size(), 1u);
  EXPECT_EQ(none.notChecked(*list).size(), 2u);
  EXPECT_TRUE(none.questions(*list).empty());
}

}  // namespace
}  // namespace lanvo
