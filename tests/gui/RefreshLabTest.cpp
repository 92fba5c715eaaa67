// The window against zebsim in the lab, on a PC link without a default route (an installer's
// laptop on an isolated device switch): its first scan and its Refresh list the devices.
// Checked on the window's DeviceList rows, which the lists show, after the scan timer.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "source/src/LanvoMainWindow.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/WindowProbe.h"

namespace {

class LabWindow : public WindowProbe {
 public:
  LabWindow() : WindowProbe(nullptr, systemServices()) {}
};

using guitest::WindowCloser;

// The devices' current addresses in the window's rows, in row order.
std::vector<std::string> rowAddresses(const lanvo::DeviceList& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list.entry(i).currentIp.toString());
  return out;
}

TEST(RefreshLab, RefreshListsTheDevicesOnALinkWithoutDefaultRoute) {
  if (!std::getenv("LANVO_LAB_SETUP")) GTEST_SKIP() << "runs inside scripts/lab only";
  std::unique_ptr<LabWindow, WindowCloser> w(new LabWindow);
  w->Show();
  const std::vector<std::string> all{"10.77.1.1", "10.77.1.2", "10.77.1.3"};
  // The first scan starts with the window and is read when the scan timer fires.
  guitest::runEventLoopFor(LanvoMainWindow::scanDelayMs + 700);
  EXPECT_EQ(rowAddresses(w->deviceList), all);

  wxCommandEvent refresh(wxEVT_MENU, MainWindow::toolRefresh);
  w->ProcessWindowEvent(refresh);
  EXPECT_TRUE(w->scanTimer.IsRunning());
  guitest::runEventLoopFor(LanvoMainWindow::scanDelayMs + 700);
  EXPECT_EQ(rowAddresses(w->deviceList), all);
  EXPECT_EQ(w->deviceList.entry(0).mac.toString(), "02-4c-56-00-00-01");

  if (const char* shot = std::getenv("LANVO_GUI_SCREENSHOT")) {
    wxImage image = guitest::screenshot();
    if (image.IsOk()) image.SaveFile(shot, wxBITMAP_TYPE_PNG);
  }
}

}  // namespace
