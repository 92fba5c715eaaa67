// A plan file laid onto a device list: matching by MAC, devices found by a later scan, names
// kept over rescans, and what an import over earlier input replaces.
#include <gtest/gtest.h>

#include <memory>

#include "source/src/devices/Translate.h"
#include "source/src/site/PlanFile.h"
#include "source/src/site/PlanImport.h"
#include "tests/devices/FakeScan.h"

namespace lanvo {
namespace {

test::FakeDevice device(const char* ip, const char* mac, const char* name) {
  test::FakeDevice d;
  d.ip = ip;
  d.mac = mac;
  d.unitName = name;
  return d;
}

class PlanImportTest : public ::testing::Test {
 protected:
  test::FakeScan scan;
  std::unique_ptr<DeviceList> list;

  void scanDevices(const std::vector<test::FakeDevice>& devices) {
    scan.texts.clear();
    for (const auto& d : devices) scan.texts.push_back(test::deviceXml(d));
    if (!list)
      list = std::make_unique<DeviceList>(
          [] {
            return LocalAdapter{IpAddress("192.168.0.2"),
                                MacAddress::fromText("aa-00-00-00-00-01")};
          },
          [this](int i, char* b, int l) { return scan.read(i, b, l); });
    list->rebuildFromScan();
  }
  const DeviceEntry& byMac(const char* mac) const {
    for (std::size_t i = 0; i < list->size(); ++i)
      if (list->entry(i).mac == MacAddress::fromText(mac)) return list->entry(i);
    ADD_FAILURE() << "no row for " << mac;
    return list->entry(0);
  }
};

TEST_F(PlanImportTest, MatchesByMacAndWaitsForDevicesNotFoundYet) {
  scanDevices({device("192.168.0.10", "00-1b-2c-00-00-01", "Cam 1"),
               device("192.168.0.11", "00-1b-2c-00-00-02", "Cam 2"),
               device("192.168.0.12", "00-1b-2c-00-00-03", "Cam 3")});
  // Semicolons, a byte-order mark, a name with umlauts, one row without an address, one MAC
  // that is not on the network yet.
  const PlanFile file = readPlanText(
      "\xEF\xBB\xBFmac;ip;name\n"
      "00-1b-2c-00-00-01;192.168.0.51;T\xC3\xBCr S\xC3\xBC"
      "d\n"
      "00-1b-2c-00-00-02;;Hall\n"
      "00-1b-2c-00-00-09;192.168.0.59;Later\n");
  ASSERT_TRUE(file.ok()) << file.errors.at(0);
  PlanImport plan(file.rows);
  EXPECT_TRUE(plan.apply(*list));
  list->setStartIp(IpAddress("192.168.0.60"));

  EXPECT_TRUE(byMac("00-1b-2c-00-00-01").checked);
  EXPECT_TRUE(byMac("00-1b-2c-00-00-01").pinned);
  EXPECT_EQ(byMac("00-1b-2c-00-00-01").newIp, IpAddress("192.168.0.51"));
  EXPECT_EQ(byMac("00-1b-2c-00-00-01").newName, L"T\u00fcr S\u00fcd");
  EXPECT_TRUE(byMac("00-1b-2c-00-00-02").checked);
  EXPECT_FALSE(byMac("00-1b-2c-00-00-02").pinned);  // the automatic plan gives it one
  EXPECT_EQ(byMac("00-1b-2c-00-00-02").newIp, IpAddress("192.168.0.60"));
  EXPECT_EQ(byMac("00-1b-2c-00-00-02").newName, L"Hall");
  EXPECT_FALSE(byMac("00-1b-2c-00-00-03").checked);
  EXPECT_EQ(plan.statusText(), "Plan: 2 devices matched, 1 not found");
  ASSERT_EQ(plan.notFound().size(), 1u);
  EXPECT_EQ(plan.notFound()[0]->mac.toString(), "00-1b-2c-00-00-09");

  // The next scan finds the missing device; typed names are lost by a rescan, the plan's
  // come back; a name the user cleared by unticking stays cleared.
  list->setChecked(1, false);
  scanDevices({device("192.168.0.10", "00-1b-2c-00-00-01", "Cam 1"),
               device("192.168.0.11", "00-1b-2c-00-00-02", "Cam 2"),
               device("192.168.0.12", "00-1b-2c-00-00-03", "Cam 3"),
               device("192.168.0.19", "00-1b-2c-00-00-09", "Cam 9")});
  EXPECT_TRUE(plan.apply(*list));
  EXPECT_EQ(plan.statusText(), "Plan: 3 devices matched, 0 not found");
  EXPECT_EQ(byMac("00-1b-2c-00-00-09").newIp, IpAddress("192.168.0.59"));
  EXPECT_EQ(byMac("00-1b-2c-00-00-09").newName, L"Later");
  EXPECT_EQ(byMac("00-1b-2c-00-00-01").newName, L"T\u00fcr S\u00fcd");
  EXPECT_FALSE(byMac("00-1b-2c-00-00-02").checked);
  EXPECT_TRUE(byMac("00-1b-2c-00-00-02").newName.empty());
  EXPECT_FALSE(plan.apply(*list)) << "a second pass over the same scan changes nothing";
}

TEST_F(PlanImportTest, AnImportOverEarlierInputReplacesIt) {
  scanDevices({device("192.168.0.10", "00-1b-2c-00-00-01", "Cam 1"),
               device("192.168.0.11", "00-1b-2c-00-00-02", "Cam 2")});
  EXPECT_FALSE(hasPlanInput(*list));
  list->setNewIpManually(1, IpAddress("192.168.0.77"));
  list->setNewName(1, L"Typed");
  EXPECT_TRUE(hasPlanInput(*list));
  clearPlanInput(*list);
  list->reassign();
  EXPECT_FALSE(hasPlanInput(*list));
  EXPECT_FALSE(list->entry(1).newIp.isSet());
  EXPECT_EQ(list->occupancy(IpAddress("192.168.0.77")), 0);
}

// The status counts in the plural form of the count, English's without a lookup and the
// language's through the core's hook (a form per count, as languages with several have).
TEST_F(PlanImportTest, TheStatusCountsInPluralForms) {
  scanDevices({device("192.168.0.10", "00-1b-2c-00-00-01", "Cam 1")});
  const struct {
    const char* plan;
    const char* english;
    const char* hooked;
  } cases[] = {
      {"mac\n00-1b-2c-00-00-01\n", "Plan: 1 device matched, 0 not found",
       "[1: 1 device matched] [0: 0 not found]"},
      {"mac\n00-1b-2c-00-00-01\n00-1b-2c-00-00-07\n", "Plan: 1 device matched, 1 not found",
       "[1: 1 device matched] [1: 1 not found]"},
      {"mac\n00-1b-2c-00-00-07\n00-1b-2c-00-00-08\n", "Plan: 0 devices matched, 2 not found",
       "[0: 0 devices matched] [2: 2 not found]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    const PlanFile file = readPlanText(c.plan);
    ASSERT_TRUE(file.ok()) << file.errors.at(0);
    PlanImport plan(file.rows);
    plan.apply(*list);
    EXPECT_EQ(plan.statusText(), c.english);
    // The hook gets the count and chooses the form; its placeholder is filled with the count,
    // and the joining text is the language's too.
    setPluralTranslator(
        [](const std::wstring& singular, const std::wstring& plural, unsigned long n) {
          return L"[" + std::to_wstring(n) + L": " + (n == 1 ? singular : plural) + L"]";
        });
    setTranslator([](const std::wstring& text) {
      return text == L"Plan: %1$s, %2$s" ? std::wstring(L"%1$s %2$s") : text;
    });
    const std::string hooked = plan.statusText();
    setPluralTranslator(nullptr);
    setTranslator(nullptr);
    EXPECT_EQ(hooked, c.hooked);
  }
}

TEST(PlanFileForms, TheWindowsOwnExportIsReadByItsColumnTitles) {
  // The window's CSV export: the check-box column without a title, then its columns.
  const PlanFile plan = readPlanText(
      ";Name;Type;Current IP;New IP;MAC\r\n"
      "1;Gate;NVX Dome 2100;10.0.0.5;10.0.0.50;00-1b-2c-00-00-01\r\n"
      "0;Yard;NVX Box 100;10.0.0.6;;00-1b-2c-00-00-02\r\n"
      "1;Hall;NVX Box 100;10.0.0.7;automatic;00-1b-2c-00-00-03\r\n");
  ASSERT_TRUE(plan.ok()) << plan.errors.at(0);
  ASSERT_EQ(plan.rows.size(), 2u) << "the unticked row is no plan";
  EXPECT_EQ(plan.rows[0].ip, IpAddress("10.0.0.50"));
  EXPECT_EQ(plan.rows[0].name, std::wstring(L"Gate"));
  EXPECT_EQ(plan.rows[1].mac.toString(), "00-1b-2c-00-00-03");
  EXPECT_FALSE(plan.rows[1].ip.has_value()) << "DHCP mode's New IP";
  EXPECT_EQ(readPlanText(";Name;MAC\n2;Gate;00-1b-2c-00-00-01\n").errors.at(0),
            "line 2: the first column holds '2' where the window's export has 1 or 0");
  // "automatic" is a word of the window's New IP only; in a plan's ip column it is a mistake.
  EXPECT_EQ(readPlanText("mac,ip\n00-1b-2c-00-00-01,automatic\n").errors.at(0),
            "line 2: 'automatic' is not an IPv4 address");
  // An export without the MAC column cannot be matched: the message says which column.
  const PlanFile noMac = readPlanText(",Name,Type,Current IP,New IP\r\n1,Gate,T,10.0.0.5,\r\n");
  ASSERT_FALSE(noMac.ok());
  EXPECT_EQ(noMac.errors[0], "line 1: the header has no 'mac' column");
  // "ip" and "New IP" are one column: both in a header is a mistake.
  EXPECT_EQ(readPlanText("mac,ip,New IP\n").errors.at(0), "line 1: the column 'ip' is named twice");
}

// A stand-in German for the window: its export's titles and DHCP word, and the problems.
std::wstring german(const std::wstring& text) {
  if (text == L"New IP") return L"Neue IP";
  if (text == L"automatic") return L"automatisch";
  if (text == L"line %1$s: %2$s") return L"Zeile %1$s: %2$s";
  if (text == L"'%s' is not a MAC address") return L"'%s' ist keine MAC-Adresse";
  return text;
}

TEST(PlanFileForms, TheWindowsExportInTheUsersLanguageComesBackAndProblemsAreInIt) {
  setTranslator(&german);
  // Written by a German window: its New IP column and its DHCP word are German.
  const PlanFile plan = readPlanText(
      ";Name;Typ;Aktuelle IP;Neue IP;MAC\r\n"
      "1;Gate;NVX Dome 2100;10.0.0.5;10.0.0.50;00-1b-2c-00-00-01\r\n"
      "1;Hall;NVX Box 100;10.0.0.7;automatisch;00-1b-2c-00-00-03\r\n");
  const PlanFile bad = readPlanText("mac\nzz\n");
  setTranslator(nullptr);
  ASSERT_TRUE(plan.ok()) << plan.errors.at(0);
  ASSERT_EQ(plan.rows.size(), 2u);
  EXPECT_EQ(plan.rows[0].ip, IpAddress("10.0.0.50"));
  EXPECT_FALSE(plan.rows[1].ip.has_value()) << "DHCP mode's New IP, in German";
  EXPECT_EQ(bad.errors.at(0), "Zeile 2: 'zz' ist keine MAC-Adresse");
  // Without the hook (lanvo-cli) the same problem reads in English.
  EXPECT_EQ(readPlanText("mac\nzz\n").errors.at(0), "line 2: 'zz' is not a MAC address");
}

}  // namespace
}  // namespace lanvo
