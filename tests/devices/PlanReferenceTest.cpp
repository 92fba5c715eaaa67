// DeviceList against the step-by-step plan on random tables and random edit sequences.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "source/src/devices/DeviceList.h"
#include "tests/devices/FakeScan.h"
#include "tests/devices/ReferenceDeviceList.h"

namespace lanvo {
namespace {

// Small pools so that addresses, MAC groups and same-device keys collide often.
const char* const kIps[] = {
    "192.168.0.1", "192.168.0.2", "192.168.0.3",  "192.168.0.4",    "192.168.0.5",
    "192.168.0.6", "192.168.0.7", "192.168.0.8",  "192.168.0.1:80", "",
    "junk",        "[fe80::1]",   "[fe80::1]:80", "[fe80::2]"};
const char* const kMacs[] = {
    "00-00-00-00-00-01", "00-00-00-00-00-02", "00-00-00-00-00-03", "00-00-00-00-00-04",
    "00-00-00-00-00-05", "00-00-00-00-00-06", "00-00-00-00-00-07", ""};

// Draws all random choices of a session from one generator, so the seed alone fixes the session.
// Adding, removing or reordering a draw changes everything that follows it.
class Fuzzer {
 public:
  explicit Fuzzer(unsigned seed) : rng_(seed) {}

  template <class T, std::size_t N>
  const T& pick(const T (&a)[N]) {
    return a[below(N)];
  }
  // Gives 0 to n - 1. n must be at least 1, because n - 1 would wrap around for 0.
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

  test::FakeDevice device() {
    test::FakeDevice d;
    d.ip = pick(kIps);
    d.mac = pick(kMacs);
    d.friendlyName = chance(50) ? "A" : "B";
    d.zebPort = chance(80) ? 1756 : 1;
    d.httpPort = chance(70) ? 80 : 8080;
    // The second draw happens only if the first fails, so the shares are 5 %, 4.75 % and the rest.
    d.serialHigh = chance(5) ? 0x0000FB00 : chance(5) ? 0x0000FC00 : 0x05000100;
    // The running number makes each name unique, so comparing names also shows rows that ended up
    // in a different order.
    d.unitName = "n" + std::to_string(next_++);
    return d;
  }

  IpAddress address() {
    if (chance(10)) return IpAddress();
    // Gives 0xFFFFFFFC to 0xFFFFFFFE, so close to the end that a plan can run out of addresses.
    // From 0xFFFFFFFE only two are left before the count wraps to 0.
    if (chance(5))
      return IpAddress::fromHostOrder(0xFFFFFFFEu - static_cast<std::uint32_t>(below(3)));
    return IpAddress(pick(kIps));
  }

 private:
  std::mt19937 rng_;
  int next_ = 0;
};

// Applies each edit to both lists and compares their whole visible state after each step.
void runRandomSession(unsigned seed) {
  Fuzzer f(seed);
  test::FakeScan scan;
  LocalAdapter adapter{IpAddress(f.pick(kIps)), MacAddress::fromText(f.pick(kMacs))};
  std::vector<test::FakeDevice> devices;
  for (std::size_t i = 0, n = 1 + f.below(14); i < n; ++i) devices.push_back(f.device());
  auto publish = [&] {
    scan.texts.clear();
    for (auto& d : devices) scan.texts.push_back(test::deviceXml(d));
  };
  publish();

  // Both lambdas capture by reference, so a changed adapter or scan reaches both lists at their
  // next rebuild.
  auto source = [&] { return adapter; };
  auto reader = [&](int i, char* b, int l) { return scan.read(i, b, l); };
  DeviceList fast(source, reader);
  test::ReferenceDeviceList ref(source, reader);
  fast.rebuildFromScan();
  ref.rebuildFromScan();

  // Turns an entry pointer into the id the reference uses, with -1 for the PC. The subtraction
  // needs the rows to lie in one contiguous block.
  auto idOf = [&](const DeviceEntry* p) {
    return p == &fast.localEntry() ? -1 : static_cast<int>(p - &fast.entry(0));
  };
  auto same = [&](const DeviceEntry& a, const DeviceEntry& b) {
    EXPECT_EQ(a.checked, b.checked);
    EXPECT_EQ(a.pinned, b.pinned);
    EXPECT_EQ(a.newName, b.newName);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.currentIp, b.currentIp);
    EXPECT_EQ(a.newIp, b.newIp) << a.newIp.toString() << " vs " << b.newIp.toString();
    EXPECT_EQ(fast.isConflict(a), ref.isConflict(b));
  };
  auto compare = [&](int step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // A failed ASSERT leaves only this lambda, before the loop can index past the shorter list.
    // The session loop then stops through HasFailure.
    ASSERT_EQ(fast.size(), ref.rows.size());
    same(fast.localEntry(), ref.local);
    for (std::size_t i = 0; i < fast.size(); ++i) same(fast.entry(i), ref.rows[i]);
    EXPECT_EQ(fast.lastAssigned(), ref.lastAssigned);
    std::vector<int> order;
    for (const DeviceEntry* p : fast.autoOrder()) order.push_back(idOf(p));
    EXPECT_EQ(order, std::vector<int>(ref.autoOrder.begin(), ref.autoOrder.end()));
    // The reference keeps addresses whose count has dropped to zero, so this also checks that
    // DeviceList reports 0 for them.
    for (auto& [ipAddr, count] : ref.occupancy)
      EXPECT_EQ(fast.occupancy(ipAddr), count) << ipAddr.toString();
    for (const char* m : kMacs)
      EXPECT_EQ(fast.rowsPerMac(MacAddress::fromText(m)), ref.rowsPerMac[MacAddress::fromText(m)]);
    EXPECT_EQ(fast.canApply(), ref.canApply());
  };
  compare(0);

  for (int step = 1; step <= 60 && !::testing::Test::HasFailure(); ++step) {
    int rows = static_cast<int>(fast.size());
    // With 3 rows this gives -1 to 2. With no rows left it is always the PC.
    int id = static_cast<int>(f.below(static_cast<std::size_t>(rows) + 1)) - 1;  // -1 is the PC
    switch (f.below(8)) {
      case 0:
      case 1: {
        bool v = f.chance(70);
        if (id < 0) fast.setLocalChecked(v);
        else fast.setChecked(static_cast<std::size_t>(id), v);
        ref.setChecked(id, v);
        // Checking an entry does not plan it in the reference; setting the same start again does.
        // Skipping this in 30 % of the cases also compares the state between the two calls.
        if (f.chance(70)) {
          fast.setStartIp(fast.startIp());
          ref.setStartIp(ref.startIp);
        }
        break;
      }
      case 2: {
        if (id < 0) break;
        // Covers the three cases of a new name: empty, equal to the current name (which is stored
        // as empty), and a real change.
        std::wstring t = f.chance(30)   ? L""
                         : f.chance(30) ? ref.rows[static_cast<std::size_t>(id)].name
                                        : L"x";
        fast.setNewName(static_cast<std::size_t>(id), t);
        ref.setNewName(id, t);
        break;
      }
      case 3: {
        // An unset address takes the other path of the manual edit: it drops the pin and plans
        // again.
        IpAddress a = f.chance(35) ? IpAddress() : f.address();
        if (id < 0) fast.setLocalNewIpManually(a);
        else fast.setNewIpManually(static_cast<std::size_t>(id), a);
        ref.setNewIpManually(id, a);
        break;
      }
      case 4: {
        IpAddress a = f.address();
        fast.setStartIp(a);
        ref.setStartIp(a);
        break;
      }
      case 5: {
        bool manual = f.chance(70);
        fast.setAddressMode(manual ? AddressMode::kManual : AddressMode::kDhcp);
        ref.manual = manual;
        break;
      }
      default: {
        // A new scan: some devices move, vanish or appear, the order changes, or the PC took
        // the address planned for it.
        for (auto& d : devices)
          if (f.chance(15)) d.ip = f.pick(kIps);
        // This may remove the last device, which leaves a table with the PC alone.
        if (!devices.empty() && f.chance(30))
          devices.erase(devices.begin() + static_cast<long>(f.below(devices.size())));
        if (f.chance(30)) devices.push_back(f.device());
        if (devices.size() > 1 && f.chance(30)) std::swap(devices.front(), devices.back());
        if (f.chance(30) && ref.local.newIp.isSet()) adapter.address = ref.local.newIp;
        publish();
        fast.rebuildFromScan();
        ref.rebuildFromScan();
        break;
      }
    }
    compare(step);
  }
}

// Stops at the first seed that fails; the trace names the seed and the step, which is enough to
// replay it.
TEST(PlanReferenceTest, SameResultsAsTheDirectPlanOnRandomSessions) {
  for (unsigned seed = 1; seed <= 200 && !::testing::Test::HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    runRandomSession(seed);
  }
}

}  // namespace
}  // namespace lanvo
