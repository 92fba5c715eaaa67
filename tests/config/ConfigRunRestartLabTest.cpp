// Devices that report no address (0.0.0.0) or a link-local one for a while after taking their
// new address, as real devices do while they restart: the run waits for them and ends done.
#include <gtest/gtest.h>

#include "tests/config/ConfigLabSupport.h"

namespace lanvo {
namespace {

TEST(ConfigRunRestartLab, NoAddressOrLinkLocalForFiveSecondsIsNotYet) {
  DeviceList list;
  lab::scanInto(list);
  ASSERT_EQ(list.size(), 4u);
  for (std::size_t i = 0; i < list.size(); ++i) list.setChecked(i, true);
  list.setNetwork(IpAddress("255.255.0.0"), IpAddress("10.77.0.254"));
  list.setStartIp(IpAddress("10.77.70.1"));
  ASSERT_TRUE(list.canApply());
  std::map<std::string, std::string> planned;
  for (std::size_t i = 0; i < list.size(); ++i)
    planned[list.entry(i).mac.toString()] = list.entry(i).newIp.toString();

  ConfigJobManager manager;
  ASSERT_EQ(addPlanJobs(manager, list, IpAddress("255.255.0.0"), IpAddress("10.77.0.254"),
                        IpAddress("10.77.0.53"))
                .size(),
            4u);
  const lab::Outcome o = lab::runToResult(manager);
  EXPECT_EQ(o.result, static_cast<int>(RunResult::kSucceeded));
  EXPECT_EQ(o.counts.done, 4);
  EXPECT_GT(o.seconds, 5.0)
      << "the restarting devices can only match once they report their address";

  const auto received = lab::readSimLog();
  for (const auto& [mac, ip] : planned) {
    SCOPED_TRACE(mac);
    ASSERT_TRUE(received.contains(mac));
    EXPECT_EQ(received.at(mac).ip, ip);
    EXPECT_EQ(received.at(mac).dns, "10.77.0.53")
        << "DNS sent once the device reported its address";
    EXPECT_EQ(received.at(mac).setAddress, 1);
  }
}

}  // namespace
}  // namespace lanvo
