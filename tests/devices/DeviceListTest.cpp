/*
 * Drives a DeviceList over faked scanner answers and a faked local adapter, and checks how the
 * user's choices become planned addresses. The fixture turns devices into answer texts, the list
 * reads them through callbacks, and the tests then pick rows by name, check them or type
 * addresses, and set a start address, which runs the plan. The list counts how many holders each
 * address has, and most expectations watch that these counts stay right as plans are redone. Rows
 * that share a MAC address act as one device, and a rescan carries choices over to the rows that
 * still match.
 */
#include <gtest/gtest.h>

#include <memory>

#include "source/src/devices/DeviceList.h"
#include "source/src/devices/Translate.h"
#include "tests/devices/FakeScan.h"

namespace lanvo {
namespace {

test::FakeDevice dev(const std::string& ip, const std::string& mac, const std::string& name = "") {
  test::FakeDevice d;
  d.ip = ip;
  d.mac = mac;
  // Without a name the row is called by its address, so lookups by name still work.
  d.unitName = name.empty() ? ip : name;
  return d;
}

IpAddress ip(const char* text) { return IpAddress(text); }

// A device list over recorded answers and a fixed local adapter.
class DeviceListTest : public ::testing::Test {
 protected:
  // The list's callbacks read scan and adapter through this fixture, so changing either one takes
  // effect at the next rebuildFromScan without a new list. Both are declared before list and so
  // outlive it.
  test::FakeScan scan;
  LocalAdapter adapter{IpAddress("192.168.0.2"), MacAddress::fromText("aa-00-00-00-00-01")};
  std::unique_ptr<DeviceList> list;

  // The first call creates the list and later calls reuse it, which makes them rescans that keep
  // earlier choices. A test that needs a fresh list has to call list.reset() first.
  void scanDevices(const std::vector<test::FakeDevice>& devices) {
    scan.texts.clear();
    for (const auto& d : devices) scan.texts.push_back(test::deviceXml(d));
    if (!list)
      list = std::make_unique<DeviceList>(
          [this] { return adapter; }, [this](int i, char* b, int l) { return scan.read(i, b, l); });
    list->rebuildFromScan();
  }

  // Rows are looked up by scanned name at each use because a rescan can move them. A typed name
  // doesn't count, and with duplicate names the first row wins.
  std::size_t row(const std::wstring& name) const {
    for (std::size_t i = 0; i < list->size(); ++i)
      if (list->entry(i).name == name) return i;
    // The failure is recorded but the test goes on with row 0, so later failures may concern the
    // wrong row.
    ADD_FAILURE() << "no row";
    return 0;
  }
  const DeviceEntry& e(const std::wstring& name) const { return list->entry(row(name)); }
  void check(const std::wstring& name) { list->setChecked(row(name), true); }
  // Gives "-" for a row without a new address, which lets the tables state that a row was left
  // alone.
  std::string planned(const std::wstring& name) const {
    return e(name).newIp.isSet() ? e(name).newIp.toString() : "-";
  }
  // The rows the plan will number, in the order they were checked. Rows with a typed address are
  // not among them, and the PC's row is when it is checked.
  std::vector<std::wstring> order() const {
    std::vector<std::wstring> out;
    for (const DeviceEntry* p : list->autoOrder()) out.push_back(p->name);
    return out;
  }
};

TEST_F(DeviceListTest, LocalEntryComesFromTheFirstAdapterAndCountsOnce) {
  // The translator is global and is applied while the list is filled, so it can be taken away
  // again right after the scan. Leaving it set would change the names that other tests expect.
  setTranslator([](const std::wstring& t) { return L"<" + t + L">"; });
  scanDevices({dev("192.168.0.2", "00-00-00-00-00-09", "same address as the PC")});
  setTranslator(nullptr);
  const DeviceEntry& local = list->localEntry();
  EXPECT_EQ(local.name, L"<Workstation>");
  EXPECT_EQ(local.type, L"<Workstation>");
  EXPECT_EQ(local.deviceClass, 4097);
  EXPECT_EQ(local.currentIp, ip("192.168.0.2"));
  EXPECT_EQ(local.mac, adapter.mac);
  EXPECT_EQ(list->rowsPerMac(adapter.mac), 1);
  EXPECT_EQ(list->occupancy(ip("192.168.0.2")), 2);  // the PC and the device
  // The PC's row is replaced on a rescan and not added again; otherwise its MAC count and the
  // occupancy would each grow by one here.
  list->rebuildFromScan();
  EXPECT_EQ(list->rowsPerMac(adapter.mac), 1);
  EXPECT_EQ(list->occupancy(ip("192.168.0.2")), 2);
  EXPECT_EQ(list->addressMode(), AddressMode::kManual);
}

TEST_F(DeviceListTest, PlanSkipsOccupiedAddressesInCheckOrder) {
  // Rows checked Z, X, Y; .11 is held by an unchecked row.
  scanDevices({dev("192.168.0.21", "00-00-00-00-00-01", "X"),
               dev("192.168.0.22", "00-00-00-00-00-02", "Y"),
               dev("192.168.0.20", "00-00-00-00-00-03", "Z"),
               dev("192.168.0.11", "00-00-00-00-00-04", "W")});
  check(L"Z");
  check(L"X");
  check(L"Y");
  // The plan walks up from the start in check order: Z takes .10, .11 belongs to W, so X gets .12
  // and Y .13. Scan order would have put X first.
  list->setStartIp(ip("192.168.0.10"));
  EXPECT_EQ(planned(L"Z"), "192.168.0.10");
  EXPECT_EQ(planned(L"X"), "192.168.0.12");
  EXPECT_EQ(planned(L"Y"), "192.168.0.13");
  EXPECT_EQ(planned(L"W"), "-");
  EXPECT_EQ(list->lastAssigned(), ip("192.168.0.13"));
  EXPECT_TRUE(list->canApply());
  // Planned addresses occupy; the rows' old addresses are free again.
  EXPECT_EQ(list->occupancy(ip("192.168.0.12")), 1);
  EXPECT_EQ(list->occupancy(ip("192.168.0.21")), 0);
}

// An address is free for the plan when no row outside the plan holds it. Checked rows give up
// their current address before numbering starts, so an earlier row may take the address of a later
// one: Z takes .10 from X, and X moves to .11. Occupancy is a count, so with X and the unchecked U
// both at .10, releasing X still leaves one holder and X has to move.
TEST_F(DeviceListTest, OwnAddressIsKeptButOtherRowsAreSkipped) {
  const struct {
    const char* name;
    const char* pc;
    std::vector<test::FakeDevice> devices;
    std::vector<std::wstring> checkOrder;
    // Checks the PC's row after all others, so it is numbered last: with the PC at .10, X gets .10
    // and the PC .11.
    bool checkPcLast;
    std::vector<std::pair<std::wstring, std::string>> expected;
  } cases[] = {
      {"checked row at the start keeps it",
       "192.168.0.2",
       {dev("192.168.0.10", "00-00-00-00-00-01", "X")},
       {L"X"},
       false,
       {{L"X", "192.168.0.10"}}},
      {"unchecked row at the start is skipped",
       "192.168.0.2",
       {dev("192.168.0.10", "00-00-00-00-00-01", "U"),
        dev("192.168.0.50", "00-00-00-00-00-02", "X")},
       {L"X"},
       false,
       {{L"X", "192.168.0.11"}, {L"U", "-"}}},
      {"a later checked row moves away",
       "192.168.0.2",
       {dev("192.168.0.10", "00-00-00-00-00-01", "X"),
        dev("192.168.0.50", "00-00-00-00-00-02", "Z")},
       {L"Z", L"X"},
       false,
       {{L"Z", "192.168.0.10"}, {L"X", "192.168.0.11"}}},
      {"unchecked PC is skipped",
       "192.168.0.10",
       {dev("192.168.0.50", "00-00-00-00-00-01", "X")},
       {L"X"},
       false,
       {{L"X", "192.168.0.11"}}},
      {"checked PC moves away",
       "192.168.0.10",
       {dev("192.168.0.50", "00-00-00-00-00-01", "X")},
       {L"X"},
       true,
       {{L"X", "192.168.0.10"}}},
      {"two devices at one address, one checked",
       "192.168.0.2",
       {dev("192.168.0.10", "00-00-00-00-00-01", "X"),
        dev("192.168.0.10", "00-00-00-00-00-02", "U")},
       {L"X"},
       false,
       {{L"X", "192.168.0.11"}}},
      {"two devices at one address, both checked",
       "192.168.0.2",
       {dev("192.168.0.10", "00-00-00-00-00-01", "X"),
        dev("192.168.0.10", "00-00-00-00-00-02", "Y")},
       {L"X", L"Y"},
       false,
       {{L"X", "192.168.0.10"}, {L"Y", "192.168.0.11"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case, since the old one would carry checks and addresses over through
    // the rescan.
    list.reset();
    adapter.address = ip(c.pc);
    scanDevices(c.devices);
    for (const auto& n : c.checkOrder) check(n);
    if (c.checkPcLast) list->setLocalChecked(true);
    list->setStartIp(ip("192.168.0.10"));
    for (const auto& [n, want] : c.expected)
      EXPECT_EQ(planned(n), want) << std::string(n.begin(), n.end());
    if (c.checkPcLast) {
      EXPECT_EQ(list->localEntry().newIp, ip("192.168.0.11"));
    }
  }
}

// A typed address pins its row and takes it out of the automatic order. Clearing it puts the row
// back at the end and not in its former place.
TEST_F(DeviceListTest, TypedAddressPinsAndClearingReturnsToTheEnd) {
  scanDevices({dev("192.168.0.21", "00-00-00-00-00-01", "A"),
               dev("192.168.0.22", "00-00-00-00-00-02", "B"),
               dev("192.168.0.23", "00-00-00-00-00-03", "C")});
  check(L"A");
  check(L"B");
  check(L"C");
  list->setStartIp(ip("192.168.0.10"));
  EXPECT_EQ(planned(L"B"), "192.168.0.11");

  list->setNewIpManually(row(L"A"), ip("192.168.0.50"));
  // Setting the start to its present value is how the plan is run again. With A pinned, B moves up
  // to .10 and C to .11.
  list->setStartIp(list->startIp());
  EXPECT_TRUE(e(L"A").pinned);
  EXPECT_TRUE(e(L"A").checked);
  EXPECT_EQ(planned(L"A"), "192.168.0.50");
  EXPECT_EQ(planned(L"B"), "192.168.0.10");
  EXPECT_EQ(planned(L"C"), "192.168.0.11");
  EXPECT_EQ(order(), (std::vector<std::wstring>{L"B", L"C"}));

  // A typed address on an unchecked row checks it too; the plan steps around typed addresses.
  list->setNewIpManually(row(L"C"), ip("192.168.0.10"));
  list->setStartIp(list->startIp());
  EXPECT_EQ(planned(L"B"), "192.168.0.11");

  // C is pinned at .10, so B keeps .11 and A, now last, gets .12. The count that A's typed .50
  // held is released.
  list->setNewIpManually(row(L"A"), IpAddress());  // runs the plan itself
  EXPECT_FALSE(e(L"A").pinned);
  EXPECT_EQ(order(), (std::vector<std::wstring>{L"B", L"A"}));
  EXPECT_EQ(planned(L"A"), "192.168.0.12");
  EXPECT_EQ(list->lastAssigned(), ip("192.168.0.12"));
  EXPECT_EQ(list->occupancy(ip("192.168.0.50")), 0);

  // Unchecking forgets the pin and the plan's address.
  list->setChecked(row(L"C"), false);
  list->setStartIp(list->startIp());
  EXPECT_FALSE(e(L"C").pinned);
  EXPECT_EQ(planned(L"C"), "-");
  EXPECT_EQ(planned(L"B"), "192.168.0.10");
}

// Checks, pins and typed addresses follow a device that the rescan recognises as the same one, and
// the plan is run again without a call to setStartIp. Typed names are dropped even for devices
// that stayed.
TEST_F(DeviceListTest, RescanKeepsChoicesOfDevicesThatStayed) {
  std::vector<test::FakeDevice> devices{
      dev("192.168.0.21", "00-00-00-00-00-01", "A"), dev("192.168.0.22", "00-00-00-00-00-02", "B"),
      dev("192.168.0.23", "00-00-00-00-00-03", "C"), dev("192.168.0.24", "00-00-00-00-00-04", "D")};
  scanDevices(devices);
  check(L"C");
  check(L"A");
  check(L"B");
  list->setNewIpManually(row(L"B"), ip("192.168.0.50"));
  list->setNewName(row(L"A"), L"renamed");
  list->setNewName(row(L"D"), L"D2");
  list->setStartIp(ip("192.168.0.10"));

  devices[3].ip = "192.168.0.99";  // D moved
  devices[3].unitName = "D";
  std::swap(devices[0], devices[2]);  // the scanner's order changed
  scanDevices(devices);
  EXPECT_TRUE(e(L"A").checked);
  EXPECT_TRUE(e(L"C").checked);
  EXPECT_TRUE(e(L"B").pinned);
  EXPECT_EQ(planned(L"B"), "192.168.0.50");
  EXPECT_EQ(e(L"A").newName, L"");
  EXPECT_FALSE(e(L"D").checked);
  EXPECT_EQ(e(L"D").newName, L"");
  EXPECT_EQ(order(), (std::vector<std::wstring>{L"C", L"A"}));  // the check order survives
  EXPECT_EQ(planned(L"C"), "192.168.0.10");
  EXPECT_EQ(planned(L"A"), "192.168.0.11");

  // A different type text, ZEB+ port or HTTP port is another device.
  devices[0].friendlyName = "Other";  // C: type falls back to the friendly name
  devices[1].httpPort = 81;           // B
  devices[2].zebPort = 1;             // A
  scanDevices(devices);
  EXPECT_FALSE(e(L"A").checked);
  EXPECT_FALSE(e(L"B").checked);
  EXPECT_FALSE(e(L"C").checked);
  EXPECT_TRUE(order().empty());
  // With no checked row left the plan assigns nothing, and the last address of the earlier plan
  // must not linger.
  EXPECT_FALSE(list->lastAssigned().isSet());
}

// The PC's row takes part in the plan like a device, but its current address comes from the
// adapter. When that address turns out to be the planned or typed one, the change counts as done
// and the row's choices are cleared.
TEST_F(DeviceListTest, LocalEntryAcrossRescans) {
  scanDevices({dev("192.168.0.21", "00-00-00-00-00-01", "A"),
               dev("192.168.0.22", "00-00-00-00-00-02", "B")});
  check(L"A");
  list->setLocalChecked(true);
  check(L"B");
  // Numbered in check order, A gets .10, the PC .11 and B .12.
  list->setStartIp(ip("192.168.0.10"));
  EXPECT_EQ(list->localEntry().newIp, ip("192.168.0.11"));
  // A checked PC keeps its place in the plan across a rescan.
  list->rebuildFromScan();
  EXPECT_EQ(order(), (std::vector<std::wstring>{L"A", L"Workstation", L"B"}));
  EXPECT_EQ(list->localEntry().newIp, ip("192.168.0.11"));

  // The PC took its new address: it becomes current, the row is unchecked and leaves the plan.
  adapter.address = ip("192.168.0.11");
  list->rebuildFromScan();
  EXPECT_EQ(list->localEntry().currentIp, ip("192.168.0.11"));
  EXPECT_FALSE(list->localEntry().newIp.isSet());
  EXPECT_FALSE(list->localEntry().checked);
  EXPECT_EQ(order(), (std::vector<std::wstring>{L"A", L"B"}));
  EXPECT_EQ(planned(L"B"), "192.168.0.12");  // .11 is the PC's now
  EXPECT_EQ(list->occupancy(ip("192.168.0.11")), 1);

  // A typed address for the PC that it took clears the pin too, so checking it plans again.
  list->setLocalNewIpManually(ip("192.168.0.40"));
  adapter.address = ip("192.168.0.40");
  list->rebuildFromScan();
  EXPECT_FALSE(list->localEntry().pinned);
  // Checked anew, the PC goes behind B, so the order is A, B, PC with .10, .11 and .12.
  list->setLocalChecked(true);
  list->setStartIp(list->startIp());
  EXPECT_EQ(planned(L"B"), "192.168.0.11");  // the PC left .11
  EXPECT_EQ(list->localEntry().newIp, ip("192.168.0.12"));
}

// A conflict means that two different devices would end up at one address. Both sides of a pair of
// typed addresses are marked, and one conflict is enough to block applying the whole list.
TEST_F(DeviceListTest, ConflictsBlockApplyOnlyInManualMode) {
  scanDevices({dev("192.168.0.21", "00-00-00-00-00-01", "A"),
               dev("192.168.0.22", "00-00-00-00-00-02", "B"),
               dev("192.168.0.23", "00-00-00-00-00-03", "C")});
  list->setNewIpManually(row(L"A"), ip("192.168.0.50"));
  list->setNewIpManually(row(L"B"), ip("192.168.0.50"));
  EXPECT_TRUE(list->isConflict(e(L"A")));
  EXPECT_TRUE(list->isConflict(e(L"B")));
  EXPECT_FALSE(list->isConflict(e(L"C")));
  EXPECT_FALSE(list->canApply());
  // Under DHCP the typed addresses are not used, so the clash stops counting although both rows
  // still hold it.
  list->setAddressMode(lanvo::AddressMode::kDhcp);
  EXPECT_FALSE(list->isConflict(e(L"A")));
  EXPECT_TRUE(list->canApply());
  list->setAddressMode(lanvo::AddressMode::kManual);
  // A typed address equal to an unchecked row's current address conflicts too.
  list->setNewIpManually(row(L"B"), ip("192.168.0.23"));
  EXPECT_TRUE(list->isConflict(e(L"B")));
  // B has left .50, so A is its single holder again and its mark goes without A being touched.
  EXPECT_FALSE(list->isConflict(e(L"A")));
  EXPECT_FALSE(list->canApply());
}

// Applying needs at least one checked row or typed name. In manual mode each checked row, the PC
// included, must also have a new address, so a valid rename doesn't help while the checked PC has
// none. DHCP lifts that second condition but not the first.
TEST_F(DeviceListTest, CanApplyNeedsSomethingToDoAndACompletePlan) {
  const struct {
    const char* name;
    bool checkA, renameB, checkLocal, startSet;
    AddressMode mode;
    bool expected;
  } cases[] = {
      {"nothing to do", false, false, false, true, AddressMode::kManual, false},
      {"nothing to do, DHCP", false, false, false, true, AddressMode::kDhcp, false},
      {"only a typed name", false, true, false, true, AddressMode::kManual, true},
      {"only a typed name, DHCP", false, true, false, false, AddressMode::kDhcp, true},
      {"checked row with a plan", true, false, false, true, AddressMode::kManual, true},
      {"checked row without start", true, false, false, false, AddressMode::kManual, false},
      {"checked row without start, DHCP", true, false, false, false, AddressMode::kDhcp, true},
      {"checked PC without start", false, true, true, false, AddressMode::kManual, false},
      {"checked PC without start, DHCP", false, false, true, false, AddressMode::kDhcp, true},
      {"checked PC with a plan", false, false, true, true, AddressMode::kManual, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list.reset();
    scanDevices({dev("192.168.0.21", "00-00-00-00-00-01", "A"),
                 dev("192.168.0.22", "00-00-00-00-00-02", "B")});
    if (c.checkA) check(L"A");
    if (c.renameB) list->setNewName(row(L"B"), L"new");
    if (c.checkLocal) list->setLocalChecked(true);
    list->setAddressMode(c.mode);
    // An unset start address leaves the checked rows without a planned address.
    list->setStartIp(c.startSet ? ip("192.168.0.10") : IpAddress());
    EXPECT_EQ(list->canApply(), c.expected);
  }
  // The row's own name is no change, and unchecking forgets a typed name.
  list->setNewName(row(L"B"), L"B");
  EXPECT_EQ(e(L"B").newName, L"");
  list->setNewName(row(L"A"), L"x");
  list->setChecked(row(L"A"), false);
  EXPECT_EQ(e(L"A").newName, L"");
}

// Two rows with one MAC address, here one device answering on two HTTP ports, are checked,
// numbered, pinned and unchecked as a unit, whichever row the call names.
TEST_F(DeviceListTest, RowsOfOneMacAddressActTogether) {
  test::FakeDevice a = dev("192.168.0.40", "00-00-00-00-00-01", "A80");
  test::FakeDevice b = a;
  b.httpPort = 8080;
  b.unitName = "A8080";
  scanDevices({a, dev("192.168.0.41", "00-00-00-00-00-02", "C"), b});
  EXPECT_EQ(list->rowsPerMac(MacAddress::fromText("00-00-00-00-00-01")), 2);
  // Two rows show .40 but the address has one holder, because a MAC group is counted once.
  EXPECT_EQ(list->occupancy(ip("192.168.0.40")), 1);

  check(L"A8080");
  check(L"C");
  EXPECT_TRUE(e(L"A80").checked);
  // The group is in the plan once and takes .40 for both rows, so C gets .41. Sharing that address
  // inside the group is no conflict.
  list->setStartIp(ip("192.168.0.40"));
  EXPECT_EQ(planned(L"A80"), "192.168.0.40");
  EXPECT_EQ(planned(L"A8080"), "192.168.0.40");
  EXPECT_EQ(planned(L"C"), "192.168.0.41");
  EXPECT_EQ(list->occupancy(ip("192.168.0.40")), 1);
  EXPECT_FALSE(list->isConflict(e(L"A80")));
  EXPECT_TRUE(list->canApply());

  list->setNewIpManually(row(L"A80"), ip("192.168.0.60"));
  EXPECT_TRUE(e(L"A8080").pinned);
  EXPECT_EQ(planned(L"A8080"), "192.168.0.60");
  EXPECT_EQ(list->occupancy(ip("192.168.0.60")), 1);
  // A rescan restores the pin on both rows, and the group must still count as one holder of .60.
  list->rebuildFromScan();
  EXPECT_EQ(planned(L"A8080"), "192.168.0.60");
  EXPECT_EQ(list->occupancy(ip("192.168.0.60")), 1);

  list->setChecked(row(L"A80"), false);
  EXPECT_FALSE(e(L"A8080").checked);
  EXPECT_FALSE(e(L"A8080").pinned);
  list->setStartIp(list->startIp());
  EXPECT_EQ(planned(L"A8080"), "-");
  EXPECT_EQ(list->occupancy(ip("192.168.0.40")), 1);
  EXPECT_EQ(list->occupancy(ip("192.168.0.60")), 0);
}

TEST_F(DeviceListTest, GroupWithDifferentAddressesKeepsItsCountsBalanced) {
  // One MAC answering under two addresses; the plan reaches it through its second row.
  test::FakeDevice a = dev("192.168.0.40", "00-00-00-00-00-01", "first");
  test::FakeDevice b = dev("192.168.0.41", "00-00-00-00-00-01", "second");
  scanDevices({a, b});
  check(L"second");
  // Each run has to take back exactly the counts the run before it added. Repeating the same start
  // would otherwise push .10 above 1 or bring .40 and .41 below their true count.
  for (int i = 0; i < 3; ++i) list->setStartIp(ip("192.168.0.10"));
  EXPECT_EQ(planned(L"first"), "192.168.0.10");
  EXPECT_EQ(list->occupancy(ip("192.168.0.10")), 1);
  EXPECT_EQ(list->occupancy(ip("192.168.0.40")), 0);
  EXPECT_EQ(list->occupancy(ip("192.168.0.41")), 0);
  // Once unchecked, the group counts under the current address of its first row only, so .40 has
  // one holder and .41 none, although the second row shows .41.
  list->setChecked(row(L"first"), false);
  list->setStartIp(list->startIp());
  EXPECT_EQ(list->occupancy(ip("192.168.0.40")), 1);
  EXPECT_EQ(list->occupancy(ip("192.168.0.41")), 0);
  EXPECT_EQ(list->occupancy(ip("192.168.0.10")), 0);
}

TEST_F(DeviceListTest, EndOfTheAddressSpaceEndsThePlan) {
  scanDevices({dev("10.0.0.1", "00-00-00-00-00-01", "A"), dev("10.0.0.2", "00-00-00-00-00-02", "B"),
               dev("10.0.0.3", "00-00-00-00-00-03", "C")});
  check(L"A");
  check(L"B");
  check(L"C");
  list->setStartIp(ip("255.255.255.254"));
  EXPECT_EQ(planned(L"A"), "255.255.255.254");
  EXPECT_EQ(planned(L"B"), "255.255.255.255");
  EXPECT_EQ(planned(L"C"), "-");
  EXPECT_EQ(list->lastAssigned(), ip("255.255.255.255"));
  EXPECT_FALSE(list->canApply());
}

// The list asks for entry 0, 1, 2 and so on until the reader returns a negative result. An empty
// answer is no end mark and becomes an empty row, while the hidden kind is read but gets no row.
TEST_F(DeviceListTest, ReadsTheScanLikeTheScannerHandsItOut) {
  test::FakeDevice hidden = dev("192.168.0.30", "00-00-00-00-00-05", "hidden");
  hidden.serialHigh = 0x0000FB00;
  test::FakeDevice fc = dev("192.168.0.31", "00-00-00-00-00-06", "fc");
  fc.serialHigh = 0x0000FC00;
  // A name of 5000 characters can't fit into the 4095 that the list offers the reader, so the
  // answer is cut inside it. The row then falls back to the address text as its name.
  test::FakeDevice big = dev("192.168.0.32", "00-00-00-00-00-07", std::string(5000, 'n'));
  scanDevices({dev("192.168.0.20", "00-00-00-00-00-01", "A"), hidden, fc, big});
  scan.texts.insert(scan.texts.begin() + 1, "");  // an entry whose answers were released
  list->rebuildFromScan();
  EXPECT_EQ(scan.lastLength, 4095);
  EXPECT_FALSE(scan.sawDirtyBuffer);
  // The first pass reads 4 texts and the second 5, each followed by one call that ends it.
  EXPECT_EQ(scan.calls, 5 + 6);  // each pass stops at the first negative result
  // The rows below are read by index, so the test must stop if the count is wrong.
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ(list->entry(0).name, L"A");
  EXPECT_EQ(list->entry(1).name, L"");  // still a row, all fields empty
  EXPECT_FALSE(list->entry(1).currentIp.isSet());
  EXPECT_EQ(list->entry(2).name, L"fc");
  EXPECT_EQ(list->entry(2).deviceClass, 4);
  // The long answer was cut to the buffer: its unfinished name is lost, earlier fields stay.
  EXPECT_EQ(list->entry(3).name, L"192.168.0.32");
  EXPECT_EQ(list->entry(3).httpPort, 80);
}

// Carries capability texts through the whole scan into the row, where the class of the second
// device becomes 4096 because its second entry is non-zero.
TEST_F(DeviceListTest, CapabilitiesGiveTheClass) {
  test::FakeDevice two = dev("192.168.0.20", "00-00-00-00-00-01", "two");
  two.capabilities = "000000010001000102";
  test::FakeDevice big = dev("192.168.0.21", "00-00-00-00-00-02", "4096");
  big.capabilities =
      "00000002000100010200020001"
      "01";
  scanDevices({two, big});
  EXPECT_EQ(e(L"two").deviceClass, 2);
  EXPECT_EQ(e(L"4096").deviceClass, 4096);
}

}  // namespace
}  // namespace lanvo

namespace lanvo {
namespace {

// A list built without callbacks uses the real machine and scanner, so the expectations leave out
// the PC's address and MAC value, which differ from host to host.
TEST(DeviceListDefaultsTest, ReadsTheMachineAndTheScannerByDefault) {
  // Before any scan window the scanner publishes nothing; the PC's row is there regardless.
  DeviceList list;
  list.rebuildFromScan();
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.localEntry().name, L"Workstation");
  EXPECT_EQ(list.localEntry().deviceClass, 4097);
  EXPECT_EQ(list.rowsPerMac(list.localEntry().mac), 1);
}

}  // namespace
}  // namespace lanvo

namespace lanvo {
namespace {

// Redoes the plan 400 times to show that addresses of former plans are given back and don't pile
// up in the counts.
TEST_F(DeviceListTest, ManyStartAddressesLeaveNoStaleCounts) {
  scanDevices({dev("192.168.0.21", "00-00-00-00-00-01", "A"),
               dev("192.168.0.22", "00-00-00-00-00-02", "B"),
               dev("192.168.0.23", "00-00-00-00-00-03", "C")});
  check(L"A");
  check(L"B");
  IpAddress previous;
  for (std::uint32_t k = 0; k < 400; ++k) {
    std::uint32_t start = 0x0A000000u + k * 1000u;
    list->setStartIp(IpAddress::fromHostOrder(start));
    ASSERT_EQ(e(L"A").newIp, IpAddress::fromHostOrder(start));
    ASSERT_EQ(e(L"B").newIp, IpAddress::fromHostOrder(start + 1));
    // The first round has no earlier plan to look back at.
    if (previous.isSet()) {
      ASSERT_EQ(list->occupancy(previous), 0);
    }
    previous = IpAddress::fromHostOrder(start);
  }
  // After all those runs A's scanned address is still released, and the unchecked C still counts
  // once at its own.
  EXPECT_EQ(list->occupancy(ip("192.168.0.21")), 0);
  EXPECT_EQ(list->occupancy(ip("192.168.0.23")), 1);
  // A may take .22 because B is checked and has given it up. B then finds .23 held by C and goes
  // on to .24.
  list->setStartIp(ip("192.168.0.22"));  // B's own address first, then C's is skipped
  EXPECT_EQ(planned(L"A"), "192.168.0.22");
  EXPECT_EQ(planned(L"B"), "192.168.0.24");
}

}  // namespace
}  // namespace lanvo
