// Apply hands device 2 the address device 1 gives up while the switch namespace also answers
// for it (lab --own-links: devices 02-4c-56-00-00-01 at 10.77.1.1 and -02 at 10.77.1.2, each
// answering ARP with its own MAC; handover-lab.sh gives the switch 10.77.1.1). The run says
// that 10.77.1.1 is checked only once device 1 has left it; device 1 moves to 10.77.1.3, then
// the switch answers for 10.77.1.1, so device 2 fails "in use by" the switch's MAC in the
// Result column and is sent nothing (zebsim's log).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "source/src/LanvoMainWindow.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/SimLog.h"
#include "tests/gui/WindowProbe.h"

using lanvo::IpAddress;
using lanvo::MacAddress;

namespace {

class HandoverWindow : public WindowProbe {
 public:
  HandoverWindow() : WindowProbe(nullptr, systemServices()) {}
  using LanvoMainWindow::runResultKnown;

  std::size_t rowOf(const MacAddress& mac) const {
    for (std::size_t row = 0; row < deviceList.size(); ++row)
      if (deviceList.entry(row).mac == mac) return row;
    return deviceList.size();
  }
  void typeNewIp(std::size_t row, const IpAddress& address) {
    deviceList.setNewIpManually(row, address);
    wxCommandEvent changed(wxEVT_TEXT);
    onAddressFieldChanged(changed);
    updateSelectionSummary();
  }
  // The Result column's text of the device's row.
  std::string result(const MacAddress& mac) const {
    const lanvo::DeviceResult* r = devicesModel->resultOf(static_cast<unsigned>(rowOf(mac)));
    return r == nullptr ? std::string() : r->text();
  }
};

std::string switchMac() {
  const std::string command = "ip netns exec " + std::string(std::getenv("LANVO_LAB_SWITCH_NS")) +
                              " cat /sys/class/net/br0/address";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  out.erase(out.find_last_not_of("\n ") + 1);
  std::replace(out.begin(), out.end(), ':', '-');
  return out;
}

void keepShot(const char* name) {
  if (const char* dir = std::getenv("LANVO_GUI_SHOTS")) {
    wxImage image = guitest::screenshot();
    if (image.IsOk()) image.SaveFile(wxString(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
  }
}

TEST(HandoverLab, FreedAddressAnsweredByAnotherHostIsNotSent) {
  if (!std::getenv("LANVO_LAB_SWITCH_NS")) GTEST_SKIP() << "runs inside scripts/lab only";
  const std::string sw = switchMac();
  ASSERT_EQ(sw.size(), 17u);
  const MacAddress d1 = MacAddress::fromText("02-4c-56-00-00-01");
  const MacAddress d2 = MacAddress::fromText("02-4c-56-00-00-02");
  std::unique_ptr<HandoverWindow, guitest::WindowCloser> w(new HandoverWindow);
  w->Show();
  ASSERT_TRUE(guitest::waitFor([&] { return w->deviceList.size() >= 2; }, 8000));
  w->typeNewIp(w->rowOf(d1), IpAddress("10.77.1.3"));
  w->typeNewIp(w->rowOf(d2), IpAddress("10.77.1.1"));
  ASSERT_TRUE(w->applyButton->IsEnabled()) << "the plan reuses what device 1 gives up";

  w->apply();
  ASSERT_TRUE(guitest::waitFor([&] { return bool(w->currentRun); }, 15000))
      << w->statusText->GetLabel();
  const std::string note = "10.77.1.1 goes to " + d2.toString() + " once " + d1.toString() +
                           " has left it; it is checked only then";
  EXPECT_EQ(w->statusText->GetLabel(), "Setting IP addresses... 10.77.1.1 is checked once free");
  EXPECT_NE(w->statusText->GetToolTipText().ToStdString().find(note), std::string::npos)
      << w->statusText->GetToolTipText();
  guitest::runEventLoopFor(300);
  keepShot("handover-running");

  ASSERT_TRUE(guitest::waitFor([&] { return w->runResultKnown(); }, 150000))
      << "the run never ended: " << w->result(d1) << " / " << w->result(d2);
  EXPECT_EQ(w->result(d1), "done");
  EXPECT_EQ(w->result(d2), "failed: 10.77.1.1 is in use by " + sw);
  // Details shows the selected device's result with its reason.
  const wxDataViewItem item = w->devicesModel->GetItem(static_cast<unsigned>(w->rowOf(d2)));
  w->deviceListView->Select(item);
  wxDataViewEvent changed(wxEVT_DATAVIEW_SELECTION_CHANGED, w->deviceListView, item);
  w->deviceListView->ProcessWindowEvent(changed);
  guitest::runEventLoopFor(300);
  keepShot("handover-in-use");
  EXPECT_EQ(guitest::simEvents("set-address", d1.toString()).size(), 1u);
  EXPECT_TRUE(guitest::simEvents("set-address", d2.toString()).empty())
      << "device 2 must be sent nothing";
}

}  // namespace
