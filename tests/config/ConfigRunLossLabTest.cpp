// 100 devices configured through a lab link that drops 5 % of the packets both ways. What
// counts is zebsim's log: nearly every device configured, and no device reported done that
// is not configured there.
#include <gtest/gtest.h>

#include "source/src/config/DeviceResult.h"
#include "tests/config/ConfigLabSupport.h"

namespace lanvo {
namespace {

TEST(ConfigRunLossLab, NearlyAllConfiguredAndNoFailureReportedAsDone) {
  DeviceList list;
  for (int attempt = 0; attempt < 6 && list.size() < 100; ++attempt) lab::scanInto(list);
  ASSERT_EQ(list.size(), 100u) << "the scans under loss did not find every device";
  for (std::size_t i = 0; i < list.size(); ++i) {
    list.setChecked(i, true);
    list.setNewName(i, L"Lossy " + std::to_wstring(i));
  }
  list.setStartIp(IpAddress("10.77.70.1"));
  ASSERT_TRUE(list.canApply());
  std::map<std::string, std::pair<std::string, std::string>> planned;  // MAC -> address, name
  for (std::size_t i = 0; i < list.size(); ++i)
    planned[list.entry(i).mac.toString()] = {list.entry(i).newIp.toString(),
                                             "Lossy " + std::to_string(i)};

  ConfigJobManager manager;
  ASSERT_EQ(addPlanJobs(manager, list, IpAddress("255.255.0.0"), IpAddress("10.77.0.254"),
                        IpAddress("10.77.0.53"))
                .size(),
            100u);
  const lab::Outcome o = lab::runToResult(manager);

  const auto received = lab::readSimLog();
  int configured = 0;
  for (const auto& [mac, want] : planned) {
    const auto it = received.find(mac);
    const bool ok = it != received.end() && it->second.ip == want.first &&
                    it->second.mask == "255.255.0.0" && it->second.gateway == "10.77.0.254" &&
                    it->second.dns == "10.77.0.53" && it->second.name == want.second;
    configured += ok;
    const int state = o.state.at(mac);
    EXPECT_TRUE(state == ConfigJob::kDone || state == ConfigJob::kFailed) << mac;
    if (state == ConfigJob::kFailed)
      std::printf("failed %s: %s (DNS 0x%x, name 0x%x)\n", mac.c_str(),
                  resultOf(*manager.jobs().at(MacAddress::fromText(mac))).reason.c_str(),
                  manager.jobs().at(MacAddress::fromText(mac))->dnsResult(),
                  manager.jobs().at(MacAddress::fromText(mac))->nameResult());
    if (!ok) {
      EXPECT_EQ(state, ConfigJob::kFailed) << mac << " is not configured but was reported done";
    }
  }
  std::printf(
      "loss %s %%: %d of 100 configured by zebsim's log; run result %d, %d done, %d failed, %.1f "
      "s\n",
      std::getenv("LANVO_LAB_LOSS") ? std::getenv("LANVO_LAB_LOSS") : "?", configured, o.result,
      o.counts.done, o.counts.failed, o.seconds);
  // A device stays unconfigured when both of its set broadcasts are lost (5 % each): 1 in 400.
  // Of 100 devices, two or more such in 2.6 % of the runs, four or more in 0.01 %: allowing
  // three keeps the bound one that only a real fault breaks.
  EXPECT_GE(configured, 97);
  EXPECT_EQ(o.result, o.counts.failed > 0 ? 5 : 4);
}

}  // namespace
}  // namespace lanvo
