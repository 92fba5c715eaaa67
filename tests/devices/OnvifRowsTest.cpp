// ONVIF devices in the device list: merged into the ZEB+ row of the same MAC (or, where the
// MAC says nothing, of the same address), otherwise rows of their own that occupy their
// address in the plan and can be neither checked nor given an address.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>

#include "source/src/devices/DeviceList.h"
#include "source/src/devices/ProtocolText.h"
#include "tests/devices/FakeScan.h"

namespace lanvo {
namespace {

// The name goes into unitName, and the rows are later looked up by that text; friendlyName keeps
// its default, the same for each device.
test::FakeDevice zeb(const std::string& ip, const std::string& mac, const std::string& name) {
  test::FakeDevice d;
  d.ip = ip;
  d.mac = mac;
  d.unitName = name;
  return d;
}

// An empty mac leaves the device's mac field unset, which stands for a device whose MAC address is
// not known. The port is 8080, unlike the HTTP port 80 of FakeDevice, so a test can tell which
// source a row's port came from.
zebplus::types::OnvifDevice onvif(const char* ip, const std::string& mac, const std::string& name,
                                  const std::string& model = "IPC") {
  zebplus::types::OnvifDevice d;
  d.endpoint = "urn:uuid:" + name;
  d.name = name;
  d.hardware = model;
  inet_pton(AF_INET, ip, &d.address);
  d.sender = d.address;
  d.port = 8080;
  if (!mac.empty()) d.mac = MacAddress::fromText(mac).bytes();
  return d;
}

// The list's callbacks capture this and read scan and found when they are called, so refilling
// those two members changes what the next rebuild sees. The list is declared last and therefore
// destroyed first, while the members its callbacks use still exist.
class OnvifRows : public ::testing::Test {
 protected:
  test::FakeScan scan;
  std::vector<zebplus::types::OnvifDevice> found;
  std::unique_ptr<DeviceList> list;

  void rescan(const std::vector<test::FakeDevice>& zebDevices,
              const std::vector<zebplus::types::OnvifDevice>& onvifDevices) {
    scan.texts.clear();
    for (const auto& d : zebDevices) scan.texts.push_back(test::deviceXml(d));
    found = onvifDevices;
    // Created on the first call only: later rescans must rebuild the same list, or there would be
    // no earlier check marks to carry over.
    if (!list)
      list = std::make_unique<DeviceList>(
          [] {
            return LocalAdapter{IpAddress("10.0.0.99"), MacAddress()};
          },
          [this](int i, char* b, int l) { return scan.read(i, b, l); }, [this] { return found; });
    list->rebuildFromScan();
  }
  // Finds a row by name, so the tests do not depend on the row order. Without a match it records a
  // failure and returns 0, and the test runs on.
  std::size_t row(const std::wstring& name) const {
    for (std::size_t i = 0; i < list->size(); ++i)
      if (list->entry(i).name == name) return i;
    ADD_FAILURE() << "no row";
    return 0;
  }
  const DeviceEntry& e(const std::wstring& name) const { return list->entry(row(name)); }
  // Unlike row(), finding nothing is no failure here, so a test can assert that a name is absent.
  std::size_t rows(const std::wstring& name) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < list->size(); ++i) n += list->entry(i).name == name;
    return n;
  }
};

TEST_F(OnvifRows, EachDeviceIsOneRowWithTheProtocolsItAnswered) {
  rescan(
      {zeb("10.0.0.1", "02-00-00-00-00-01", "Zeb"), zeb("10.0.0.2", "02-00-00-00-00-02", "Both"),
       zeb("10.0.0.3", "02-00-00-00-00-03", "Behind")},
      {onvif("10.0.0.2", "02-00-00-00-00-02", "Both as ONVIF"),
       // The neighbour table names a host that answers for it: same address, one device.
       onvif("10.0.0.3", "02-00-00-00-00-99", "Behind as ONVIF"),
       onvif("10.0.0.4", "02-00-00-00-00-04", "Other", "Dome X"), onvif("10.0.0.5", "", "Routed")});
  // Three ZEB+ and four ONVIF devices make seven; Both merges by MAC and Behind by address, which
  // leaves five.
  ASSERT_EQ(list->size(), 5u);
  EXPECT_EQ(protocolText(e(L"Zeb").protocols), "ZEB+");
  EXPECT_EQ(protocolText(e(L"Both").protocols), "ZEB+, ONVIF");
  EXPECT_EQ(protocolText(e(L"Behind").protocols), "ZEB+, ONVIF");
  // A merged row keeps its ZEB+ name, so neither ONVIF name may show up.
  EXPECT_EQ(rows(L"Both as ONVIF") + rows(L"Behind as ONVIF"), 0u);
  const DeviceEntry& other = e(L"Other");
  EXPECT_TRUE(other.onvifOnly());
  EXPECT_EQ(protocolText(other.protocols), "ONVIF");
  EXPECT_EQ(other.type, L"Dome X");
  EXPECT_EQ(other.currentIp, IpAddress("10.0.0.4"));
  EXPECT_EQ(other.mac, MacAddress::fromText("02-00-00-00-00-04"));
  EXPECT_EQ(other.httpPort, 8080);
  EXPECT_TRUE(e(L"Routed").mac.isZero());
}

TEST_F(OnvifRows, AnOnvifOnlyRowCannotBeTickedAndItsAddressIsSkipped) {
  // Two ONVIF-only devices behind one MAC (a router answers for both): each holds its address.
  rescan(
      {zeb("10.0.0.1", "02-00-00-00-00-01", "Zeb"), zeb("10.0.0.9", "02-00-00-00-00-09", "Zeb 2")},
      {onvif("10.0.0.20", "02-00-00-00-00-77", "Cam A"),
       onvif("10.0.0.21", "02-00-00-00-00-77", "Cam B")});
  list->setChecked(row(L"Cam A"), true);
  list->setNewIpManually(row(L"Cam B"), IpAddress("10.0.0.50"));
  EXPECT_FALSE(e(L"Cam A").checked);
  EXPECT_FALSE(e(L"Cam B").checked);
  EXPECT_FALSE(e(L"Cam B").newIp.isSet());

  list->setChecked(row(L"Zeb"), true);
  list->setChecked(row(L"Zeb 2"), true);
  list->setStartIp(IpAddress("10.0.0.20"));
  EXPECT_EQ(e(L"Zeb").newIp, IpAddress("10.0.0.22"));
  EXPECT_EQ(e(L"Zeb 2").newIp, IpAddress("10.0.0.23"));
  EXPECT_EQ(list->occupancy(IpAddress("10.0.0.20")), 1);
  EXPECT_EQ(list->occupancy(IpAddress("10.0.0.21")), 1);
  // Typing an ONVIF device's address for a ZEB+ device is a conflict.
  list->setNewIpManually(row(L"Zeb"), IpAddress("10.0.0.21"));
  EXPECT_TRUE(list->isConflict(e(L"Zeb")));
  EXPECT_FALSE(list->canApply());
}

TEST_F(OnvifRows, ChecksSurviveARescanThatAddsOrDropsOnvifRows) {
  rescan({zeb("10.0.0.1", "02-00-00-00-00-01", "Zeb")}, {onvif("10.0.0.2", "", "Cam")});
  list->setChecked(row(L"Zeb"), true);
  rescan({zeb("10.0.0.1", "02-00-00-00-00-01", "Zeb")}, {});
  EXPECT_TRUE(e(L"Zeb").checked);
  EXPECT_EQ(list->size(), 1u);
  // Both cameras come without a MAC address and must still stay two rows: one ZEB+ row plus two
  // gives three.
  rescan({zeb("10.0.0.1", "02-00-00-00-00-01", "Zeb")},
         {onvif("10.0.0.2", "", "Cam"), onvif("10.0.0.3", "", "Cam 2")});
  EXPECT_TRUE(e(L"Zeb").checked);
  EXPECT_EQ(list->size(), 3u);
}

}  // namespace
}  // namespace lanvo
