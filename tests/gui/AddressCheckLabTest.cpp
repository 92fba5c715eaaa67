// The window checks its plan on the wire before a run, in the lab (PC 10.77.0.1/16, three
// devices at 10.77.1.1 .. 3; address-check-lab.sh gives the device namespace, which holds
// 10.77.0.2, the plain host addresses 10.77.0.3 and 10.77.0.9). Apply asks the wire off the GUI
// thread while the window keeps running; the plan skips the addresses in use (the list and End IP
// show it), a typed address in use is refused, with the cable pulled the check cannot run, and only
// the checked plan reaches the devices (zebsim's log).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/timer.h>

#include "source/src/LanvoMainWindow.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/SimLog.h"
#include "tests/gui/WindowProbe.h"

using lanvo::IpAddress;

namespace {

class CheckWindow : public WindowProbe {
 public:
  CheckWindow() : WindowProbe(nullptr, systemServices()) {}

  // As the list's check box and New IP cell do.
  void check(std::size_t row) {
    deviceList.setChecked(row, true);
    edited();
  }
  void typeNewIp(std::size_t row, const IpAddress& address) {
    deviceList.setNewIpManually(row, address);
    edited();
  }
  // The New IP column as the list shows it, sorted.
  std::vector<std::string> shownNewIps() const {
    std::vector<std::string> out;
    for (unsigned row = 0; row < deviceList.size(); ++row) {
      wxVariant value;
      devicesModel->GetValueByRow(value, row, LanvoModelBase::colNewIp);
      out.push_back(value.GetString().ToStdString());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // What Apply told the user in a message box.
  std::vector<std::string> messages;
  std::string endIp() const {
    std::string out;
    for (const wxTextCtrl* f : endIpFields)
      out += (out.empty() ? "" : ".") + f->GetValue().ToStdString();
    return out;
  }

 protected:
  int showMessageBox(const wxString& message, const wxString&, long) override {
    messages.push_back(message.ToStdString());
    return wxOK;
  }

 private:
  void edited() {
    wxCommandEvent changed(wxEVT_TEXT);
    onAddressFieldChanged(changed);
    updateSelectionSummary();
  }
};

using guitest::waitFor;
using guitest::WindowCloser;

std::string hostMac() {
  std::string command = "ip netns exec " + std::string(std::getenv("LANVO_LAB_DEVICE_NS")) +
                        " cat /sys/class/net/lab0/address";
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

TEST(AddressCheckLab, PlanSkipsAddressesInUseAndATypedOneIsRefused) {
  if (!std::getenv("LANVO_LAB_DEVICE_NS")) GTEST_SKIP() << "runs inside scripts/lab only";
  const std::string mac = hostMac();
  ASSERT_EQ(mac.size(), 17u);
  std::unique_ptr<CheckWindow, WindowCloser> w(new CheckWindow);
  w->Show();
  ASSERT_TRUE(waitFor([&] { return w->deviceList.size() >= 3; }, 8000));
  IpAddress start;
  w->readAddressFields(&start, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(start, IpAddress("10.77.0.2")) << "the default: the PC's address + 1";
  for (std::size_t row = 0; row < 3; ++row) w->check(row);
  EXPECT_EQ(w->shownNewIps(), (std::vector<std::string>{"10.77.0.2", "10.77.0.3", "10.77.0.4"}));

  // Apply: the check runs on its own thread; timers keep firing meanwhile.
  int ticks = 0;
  wxTimer ticker;
  ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
  ticker.Start(50);
  w->apply();
  EXPECT_TRUE(w->addressCheck);
  EXPECT_EQ(w->statusText->GetLabel(), "Checking 3 addresses...");
  EXPECT_FALSE(w->applyButton->IsEnabled());
  // Ticks while the check still runs: a loaded machine may deliver them late, a blocked
  // window not at all before the check's end.
  ASSERT_TRUE(waitFor([&] { return ticks >= 4 || !w->addressCheck; }, 15000));
  EXPECT_GE(ticks, 4) << "the window must stay responsive during the check";
  ASSERT_TRUE(waitFor([&] { return !w->addressCheck; }, 15000)) << "the check never ended";
  ticker.Stop();

  // The in-use addresses are skipped; the user sees the new plan before anything is sent.
  EXPECT_EQ(w->shownNewIps(), (std::vector<std::string>{"10.77.0.4", "10.77.0.5", "10.77.0.6"}));
  EXPECT_EQ(w->endIp(), "10.77.0.6");
  EXPECT_EQ(
      w->statusText->GetLabel(),
      "10.77.0.2 is in use by " + mac + ": the plan skips it. Apply again to send the new plan.");
  EXPECT_EQ(w->statusText->GetToolTipText(), w->statusText->GetLabel())
      << "the whole text, however narrow";
  EXPECT_FALSE(w->currentRun);
  EXPECT_TRUE(w->applyButton->IsEnabled());
  guitest::runEventLoopFor(300);
  keepShot("address-check-skipped");

  // A typed New IP the check found in use is a conflict (red) at once; Apply refuses it with
  // the reason and asks nothing of the wire.
  w->typeNewIp(0, IpAddress("10.77.0.3"));
  EXPECT_TRUE(w->deviceList.isConflict(w->deviceList.entry(0)));
  w->apply();
  EXPECT_FALSE(w->addressCheck);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_NE(w->messages[0].find("10.77.0.3 is in use by " + mac), std::string::npos)
      << w->messages[0];
  // One not asked yet: Apply asks, and refuses it; nothing sent.
  w->typeNewIp(0, IpAddress("10.77.0.9"));
  ASSERT_TRUE(w->applyButton->IsEnabled());
  w->apply();
  ASSERT_TRUE(waitFor([&] { return !w->addressCheck; }, 15000));
  EXPECT_EQ(w->statusText->GetLabel(), "10.77.0.9 is in use by " + mac + ". Nothing was sent.");
  EXPECT_TRUE(w->deviceList.isConflict(w->deviceList.entry(0)));
  EXPECT_FALSE(w->currentRun);
  guitest::runEventLoopFor(300);
  keepShot("address-check-refused");
  EXPECT_TRUE(guitest::simContacts().empty())
      << "nothing may reach a device before the plan is clear";

  // Back to the plan, but the cable is pulled: the check cannot run, nothing is sent.
  w->typeNewIp(0, IpAddress());
  const std::string port =
      "ip -n " + std::string(std::getenv("LANVO_LAB_SWITCH_NS")) + " link set c0 ";
  ASSERT_EQ(std::system((port + "down").c_str()), 0);
  w->apply();
  ASSERT_TRUE(waitFor([&] { return !w->addressCheck; }, 15000));
  EXPECT_EQ(w->statusText->GetLabel(),
            "The new addresses cannot be checked: no network link is up. Nothing was sent.");
  EXPECT_FALSE(w->currentRun);
  ASSERT_EQ(std::system((port + "up").c_str()), 0);
  ASSERT_TRUE(
      waitFor([] { return std::system("ip link show lab0 | grep -q LOWER_UP") == 0; }, 5000));

  // Plugged in again: Apply asks again and the run sends exactly the checked addresses.
  w->apply();
  ASSERT_TRUE(waitFor([&] { return bool(w->currentRun); }, 15000)) << w->statusText->GetLabel();
  ASSERT_TRUE(waitFor([] { return guitest::simEvents("set-address").size() >= 3; }, 10000));
  std::vector<std::string> sent;
  for (const auto& e : guitest::simEvents("set-address")) sent.push_back(e.value("ip", ""));
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"10.77.0.4", "10.77.0.5", "10.77.0.6"}));
}

}  // namespace
