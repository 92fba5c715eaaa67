// A configuration run in DHCP mode against zebsim and the lab's dnsmasq.
#include <gtest/gtest.h>

#include "tests/config/ConfigLabSupport.h"

namespace lanvo {
namespace {

// Scans the lab, ticks and renames all five devices in DHCP mode, and runs their jobs to the end.
// The simulator's log is then held against the names that were set and against the address each
// job itself ended up with.
TEST(ConfigRunDhcpLab, DevicesLeaseFromDnsmasqAndAreRenamedThere) {
  DeviceList list;
  lab::scanInto(list);
  ASSERT_EQ(list.size(), 5u);
  list.setAddressMode(lanvo::AddressMode::kDhcp);
  for (std::size_t i = 0; i < list.size(); ++i) {
    list.setChecked(i, true);
    list.setNewName(i, L"Leased " + std::to_wstring(i));
  }
  ConfigJobManager manager;
  ASSERT_EQ(addPlanJobs(manager, list, IpAddress(), IpAddress(), IpAddress()).size(), 5u);
  const lab::Outcome o = lab::runToResult(manager);
  EXPECT_EQ(o.result, 4);
  EXPECT_GT(o.seconds, 15.0) << "a DHCP job waits 15 s before it believes a report";

  const auto received = lab::readSimLog();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string mac = list.entry(i).mac.toString();
    SCOPED_TRACE(mac);
    // A device without a log entry makes at() throw, so the test fails here instead of comparing
    // an empty record.
    const lab::Received& r = received.at(mac);
    EXPECT_EQ(r.via, "dhcp");
    EXPECT_EQ(r.ip.rfind("10.77.2", 0), 0u) << r.ip << " is not from the dnsmasq range";
    EXPECT_EQ(r.name, "Leased " + std::to_string(i));
    EXPECT_EQ(r.dns, "") << "no DNS request in DHCP mode";
    // The job followed the device to its lease.
    EXPECT_EQ(manager.jobs().at(list.entry(i).mac)->newAddress().toString(), r.ip);
  }
}

}  // namespace
}  // namespace lanvo
