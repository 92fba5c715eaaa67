// A whole configuration run from the core against zebsim: plan, broadcasts, scans, the
// client step; what the devices received is read from zebsim's own log.
#include <gtest/gtest.h>

#include "tests/config/ConfigLabSupport.h"

namespace lanvo {
namespace {

using lab::Received;

// Plays two configuration runs against a simulated network of 21 devices, one of them named
// Stubborn. Each test scans into a list, ticks rows, sets a start address, plans jobs from the
// ticked rows and runs them, then compares the job results with the simulator's log. The first
// leaves Stubborn out and expects full success; the second ticks it with two others and expects
// only its job to fail.
const IpAddress kMask("255.255.0.0");
const IpAddress kGateway("10.77.0.254");
const IpAddress kDns("10.77.0.53");

// Used both to set the names and to check them, so the two cannot drift apart; position 0 gives
// "Lab 1".
std::string labName(std::size_t i) { return "Lab " + std::to_string(i + 1); }

TEST(ConfigRunLab, TwentyDevicesReaddressedAndRenamedWithDns) {
  DeviceList list;
  lab::scanInto(list);
  ASSERT_EQ(list.size(), 21u);
  std::map<std::string, std::size_t> order;  // MAC -> position among the ticked rows
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list.entry(i).name == L"Stubborn") continue;
    list.setChecked(i, true);
    // The size before the insert numbers the ticked rows 0 to 19 without a gap. The row index
    // would run one ahead after the skipped device, and the last name could become "Lab 21".
    const std::size_t n = order.size();
    order[list.entry(i).mac.toString()] = n;
    list.setNewName(i, utf8ToWide(labName(n)));
  }
  list.setStartIp(IpAddress("10.77.50.1"));
  ASSERT_TRUE(list.canApply());

  ConfigJobManager manager;
  ASSERT_EQ(addPlanJobs(manager, list, kMask, kGateway, kDns).size(), 20u);
  // Read back from the list, so the check follows the address the list gave each ticked row and
  // assumes no order.
  std::map<std::string, std::string> planned;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list.entry(i).checked)
      planned[list.entry(i).mac.toString()] = list.entry(i).newIp.toString();

  const lab::Outcome o = lab::runToResult(manager);
  EXPECT_EQ(o.result, 4);
  EXPECT_EQ(o.counts.done, 20);
  EXPECT_LT(o.seconds, 15.0);

  const auto received = lab::readSimLog();
  for (const auto& [mac, ip] : planned) {
    SCOPED_TRACE(mac);
    ASSERT_TRUE(received.contains(mac));
    const Received& r = received.at(mac);
    EXPECT_EQ(r.ip, ip);
    EXPECT_EQ(r.mask, "255.255.0.0");
    EXPECT_EQ(r.gateway, "10.77.0.254");
    EXPECT_EQ(r.dns, "10.77.0.53");
    EXPECT_EQ(r.name, labName(order.at(mac)));
    // A repeated broadcast reaching the device would raise this to 2, as in the next test.
    EXPECT_EQ(r.setAddress, 1);
  }
}

TEST(ConfigRunLab, ADeviceThatNeverTakesItsAddressFailsTheRunAlone) {
  DeviceList list;
  lab::scanInto(list);
  ASSERT_EQ(list.size(), 21u);
  std::string stubborn;
  std::vector<std::string> others;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string mac = list.entry(i).mac.toString();
    if (list.entry(i).name == L"Stubborn") {
      stubborn = mac;
    } else if (others.size() < 2) {
      others.push_back(mac);
    } else {
      // The loop skips further rows but does not stop, because Stubborn may be listed after the
      // first two others.
      continue;
    }
    list.setChecked(i, true);
  }
  list.setStartIp(IpAddress("10.77.60.1"));
  ConfigJobManager manager;
  addPlanJobs(manager, list, kMask, kGateway, IpAddress());
  const lab::Outcome o = lab::runToResult(manager);

  EXPECT_EQ(o.result, 5);
  EXPECT_EQ(o.state.at(stubborn), ConfigJob::kFailed);
  EXPECT_EQ(manager.jobs().at(MacAddress::fromText(stubborn))->failure(),
            ConfigJob::Failure::kNeverReported);
  EXPECT_GT(o.seconds, 60.0) << "two broadcasts, 30 s each";
  const auto received = lab::readSimLog();
  EXPECT_EQ(received.at(stubborn).setAddress, 2);
  // The record exists because set-address entries create it, while via is filled only by an
  // address-taken entry without an error.
  EXPECT_EQ(received.at(stubborn).via, "") << "it never took an address";
  for (const std::string& mac : others) {
    EXPECT_EQ(o.state.at(mac), ConfigJob::kDone) << mac;
    EXPECT_EQ(received.at(mac).ip.rfind("10.77.60.", 0), 0u) << mac;
  }
}

}  // namespace
}  // namespace lanvo
