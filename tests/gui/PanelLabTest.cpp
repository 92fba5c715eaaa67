// The Network Settings panel and the Apply command against simulated devices, in a lab whose
// PC link is set up by panel-lab.sh (static: 192.168.1.20/24, gateway 192.168.1.1, DNS
// 192.168.1.53; dhcp: a lease from the lab's dnsmasq). What reached the devices is read from
// zebsim's log.
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/tokenzr.h>
#include <wx/uiaction.h>

#include "protocol/runtime/System.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/config/ConfigJobManager.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/SimLog.h"
#include "tests/gui/WindowProbe.h"

using lanvo::IpAddress;

namespace {

using Octets = std::array<wxTextCtrl*, 4>;  // one address row

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool labIs(const char* mode) { return env("LANVO_PANEL_LAB") == mode; }

// The window whose questions are answered from a queue (No when it is empty) and recorded.
class PanelWindow : public WindowProbe {
 public:
  // `pcChange` replaces the change of this PC's own address (netsh) in the runs.
  explicit PanelWindow(lanvo::LocalChanger pcChange = nullptr)
      : WindowProbe(nullptr, privilegedSystem(std::move(pcChange))) {}

  std::deque<int> answers;
  std::vector<wxString> questions;
  std::vector<wxString> captions;
  std::vector<wxString> refusals;

  // As a click on the row's check box does (the list calls the same two methods).
  void check(std::size_t row, bool value = true) {
    deviceList.setChecked(row, value);
    wxCommandEvent changed(wxEVT_TEXT);
    onAddressFieldChanged(changed);
    updateSelectionSummary();
  }
  void rename(std::size_t row, const std::wstring& name) {
    deviceList.setNewName(row, name);
    updateApplyState();
    updateSelectionSummary();
  }
  void chooseMethod(int selection) {
    methodChoice->SetSelection(selection);
    wxCommandEvent choice(wxEVT_CHOICE, methodChoice->GetId());
    choice.SetEventObject(methodChoice);
    choice.SetInt(selection);
    methodChoice->ProcessWindowEvent(choice);
  }

 protected:
  int showMessageBox(const wxString& message, const wxString& caption, long style) override {
    if ((style & wxOK) != 0) {  // a refusal: nothing to answer
      refusals.push_back(message);
      return wxOK;
    }
    EXPECT_EQ(style & (wxYES_NO | wxCANCEL | wxOK), wxYES_NO);
    questions.push_back(message);
    captions.push_back(caption);
    if (answers.empty()) return wxNO;
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }

 private:
  static Services privilegedSystem(lanvo::LocalChanger pcChange) {
    Services services = systemServices();
    services.mayChangeNetworkSettings = [] { return true; };
    if (pcChange) {
      services.newRun = [pcChange] {
        return std::make_unique<lanvo::ConfigJobManager>(lanvo::scannerDeviceInfo(),
                                                         lanvo::ConfigLink::system(), pcChange);
      };
    }
    return services;
  }
};

using guitest::waitFor;
using guitest::WindowCloser;
using WindowPtr = std::unique_ptr<PanelWindow, WindowCloser>;

const char* const kRangeQuestion =
    "Some of the devices will get IPs that are outside the subnet configured. Do you want to "
    "continue?";
const char* const kGatewayQuestion =
    "Some devices are not in the same subnet as the gateway address. Do you want to continue?";

// Runs the event loop until `done` holds or `ms` have passed.
// A window that has read the first scan (with at least `rows` devices).
WindowPtr scannedWindow(std::size_t rows) {
  WindowPtr w(new PanelWindow);
  EXPECT_TRUE(waitFor([&] { return w->deviceList.size() >= rows; }, 5000))
      << "only " << w->deviceList.size() << " devices";
  return w;
}

void setRow(const Octets& fields, const wxString& dotted) {
  wxArrayString octets = wxSplit(dotted, '.');
  for (std::size_t i = 0; i < fields.size(); ++i)
    fields[i]->SetValue(i < octets.size() ? octets[i] : wxString());
}

wxString rowText(const Octets& fields) {
  wxString text;
  for (std::size_t i = 0; i < fields.size(); ++i) text += (i ? "." : "") + fields[i]->GetValue();
  return text;
}

bool rowShown(const Octets& fields) {
  for (wxTextCtrl* field : fields)
    if (!field->IsShown()) return false;
  return true;
}

// With LANVO_GUI_SHOTS set, the screen goes to $LANVO_GUI_SHOTS/<name>.png for a person to look at.
void keepShot(const char* name) {
  std::string dir = env("LANVO_GUI_SHOTS");
  if (dir.empty()) return;
  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());
  EXPECT_TRUE(shot.SaveFile(wxString(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG));
}

class Terminator : public testing::Environment {
 public:
  void TearDown() override { zebplus::System::terminate(); }
};
const testing::Environment* const terminator = testing::AddGlobalTestEnvironment(new Terminator);

TEST(PanelLab, DefaultsComeFromThePcLink) {
  if (!labIs("static")) GTEST_SKIP() << "static PC link only";
  WindowPtr w(new PanelWindow);
  EXPECT_EQ(w->methodChoice->GetSelection(), 1);
  EXPECT_EQ(rowText(w->startIpFields), "192.168.1.21");
  EXPECT_EQ(rowText(w->subnetFields), "255.255.255.0");
  EXPECT_EQ(rowText(w->gatewayFields), "192.168.1.1");
  EXPECT_EQ(rowText(w->dnsServerFields), wxString(env("LANVO_PANEL_PC_DNS")));
  EXPECT_EQ(w->deviceList.startIp(), IpAddress("192.168.1.21")) << "the plan starts there";
  EXPECT_TRUE(rowShown(w->startIpFields));
  EXPECT_FALSE(w->hintText->IsShown());
  EXPECT_FALSE(w->applyButton->IsEnabled()) << "nothing to do yet";
}

TEST(PanelLab, DhcpLeaseStartsOnDhcpWithEmptyFields) {
  if (!labIs("dhcp")) GTEST_SKIP() << "DHCP PC link only";
  WindowPtr w(new PanelWindow);
  EXPECT_EQ(w->methodChoice->GetSelection(), 0);
  EXPECT_EQ(w->deviceList.addressMode(), lanvo::AddressMode::kDhcp);
  for (const auto* row :
       {&w->startIpFields, &w->subnetFields, &w->gatewayFields, &w->dnsServerFields}) {
    EXPECT_EQ(rowText(*row), "...");
    EXPECT_FALSE(rowShown(*row));
  }
  EXPECT_TRUE(w->hintText->IsShown());
}

TEST(PanelLab, DotAfterANumberMovesToTheNextOctetAndIsNeverEntered) {
  WindowPtr w(new PanelWindow);
  w->chooseMethod(1);
  w->Show();
  w->Raise();
  guitest::runEventLoopFor(500);
  setRow(w->startIpFields, "");
  w->startIpFields[0]->SetFocus();
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == w->startIpFields[0]; }, 3000));

  // The keys go through the X server: each step awaits what its keys do (a loaded machine
  // delivers them late), and the step after a key that must do nothing shows that it has
  // arrived and done nothing.
  wxUIActionSimulator typist;
  typist.Text("192.");
  EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == w->startIpFields[1]; }, 3000))
      << "the dot did not move on to the second octet";
  EXPECT_EQ(w->startIpFields[0]->GetValue(), "192");

  // In an empty field '.' does nothing at all: the digit after it lands in the same field.
  typist.Char('.');
  typist.Char('1');
  EXPECT_TRUE(waitFor([&] { return !w->startIpFields[1]->GetValue().empty(); }, 3000))
      << "the digit after the dot never arrived";
  EXPECT_EQ(w->startIpFields[1]->GetValue(), "1");
  EXPECT_EQ(wxWindow::FindFocus(), w->startIpFields[1]);

  typist.Text("68.1.5");
  EXPECT_TRUE(waitFor([&] { return rowText(w->startIpFields) == "192.168.1.5"; }, 3000))
      << rowText(w->startIpFields);
  EXPECT_EQ(w->deviceList.startIp(), IpAddress("192.168.1.5"));

  // The DNS fields take any characters, but '.' still moves on.
  setRow(w->dnsServerFields, "");
  w->dnsServerFields[0]->SetFocus();
  EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == w->dnsServerFields[0]; }, 3000));
  typist.Text("8.8");
  EXPECT_TRUE(waitFor([&] { return rowText(w->dnsServerFields) == "8.8.."; }, 3000))
      << rowText(w->dnsServerFields);
}

TEST(PanelLab, ApplyNeedsASubnetInManualModeButNotInDhcpMode) {
  WindowPtr w = scannedWindow(2);
  w->chooseMethod(1);
  setRow(w->startIpFields, "10.0.0.10");
  setRow(w->subnetFields, "255.255.255.0");
  EXPECT_FALSE(w->applyButton->IsEnabled()) << "no row ticked";
  w->check(0);
  EXPECT_TRUE(w->deviceList.entry(0).newIp.isSet());
  EXPECT_TRUE(w->applyButton->IsEnabled());
  EXPECT_EQ(w->statusText->GetLabel(), "1 device selected");
  EXPECT_EQ(w->headerCheckState, PanelWindow::HeaderCheck::kSome);

  w->subnetFields[3]->SetValue("");
  EXPECT_FALSE(w->applyButton->IsEnabled()) << "the Subnet is not an address";
  w->Show();
  guitest::runEventLoopFor(500);
  const wxSize manualBox = w->settingsPanel->GetSize();
  w->chooseMethod(0);
  EXPECT_TRUE(w->applyButton->IsEnabled()) << "DHCP mode ignores the Subnet";
  guitest::runEventLoopFor(500);
  EXPECT_EQ(w->settingsPanel->GetSize(), manualBox) << "hiding the rows does not shrink the box";
  keepShot("panel-dhcp");
  EXPECT_FALSE(rowShown(w->subnetFields));
  EXPECT_TRUE(w->hintText->IsShown());
  w->chooseMethod(1);
  EXPECT_FALSE(w->applyButton->IsEnabled());
  w->subnetFields[3]->SetValue("0");
  EXPECT_TRUE(w->applyButton->IsEnabled());

  // A DNS octet above 255 (the DNS fields have no range check) makes the address unset rather
  // than spilling into the neighbouring byte.
  IpAddress dns;
  setRow(w->dnsServerFields, "10.0.0.256");
  w->readAddressFields(nullptr, nullptr, nullptr, nullptr, &dns);
  EXPECT_FALSE(dns.isSet());
  setRow(w->dnsServerFields, "10.0.0.255");
  w->readAddressFields(nullptr, nullptr, nullptr, nullptr, &dns);
  EXPECT_EQ(dns, IpAddress("10.0.0.255"));

  // Start IP gone: the plan is empty and nothing can be applied.
  w->startIpFields[2]->SetValue("x");
  EXPECT_FALSE(w->deviceList.entry(0).newIp.isSet());
  EXPECT_EQ(rowText(w->endIpFields), "...");
  EXPECT_FALSE(w->applyButton->IsEnabled());
}

TEST(PanelLab, SevenRowsFrom250AskTheRangeQuestionAndNoSendsNothing) {
  WindowPtr w = scannedWindow(7);
  w->chooseMethod(1);
  setRow(w->startIpFields, "10.0.0.250");
  setRow(w->subnetFields, "255.255.255.0");
  setRow(w->gatewayFields, "");
  for (std::size_t row = 0; row < 7; ++row) w->check(row);
  // The subnet's broadcast address (10.0.0.255) and the next one's network address (10.0.1.0)
  // are no device's.
  const char* const planned[] = {"10.0.0.250", "10.0.0.251", "10.0.0.252", "10.0.0.253",
                                 "10.0.0.254", "10.0.1.1",   "10.0.1.2"};
  for (std::size_t row = 0; row < 7; ++row)
    EXPECT_EQ(w->deviceList.entry(row).newIp, IpAddress(planned[row])) << row;
  EXPECT_EQ(rowText(w->endIpFields), "10.0.1.2");
  EXPECT_EQ(w->statusText->GetLabel(), "7 devices selected");
  EXPECT_EQ(w->headerCheckState, w->deviceList.size() == 7 ? PanelWindow::HeaderCheck::kAll
                                                           : PanelWindow::HeaderCheck::kSome);
  ASSERT_TRUE(w->applyButton->IsEnabled());

  std::size_t contactsBefore = guitest::simContacts().size();
  // A real click on the button.
  w->Show();
  w->Raise();
  guitest::runEventLoopFor(500);
  wxUIActionSimulator mouse;
  mouse.MouseMove(w->applyButton->GetScreenRect().GetPosition() + wxPoint(10, 8));
  mouse.MouseClick();
  ASSERT_TRUE(waitFor([&] { return !w->questions.empty(); }, 2000));
  guitest::runEventLoopFor(1500);

  // Only the range question: the Gateway row is empty. No ends the command with nothing done.
  ASSERT_EQ(w->questions.size(), 1u);
  EXPECT_EQ(w->questions[0], kRangeQuestion);
  EXPECT_EQ(w->captions[0], "Warning");
  EXPECT_FALSE(w->currentRun);
  EXPECT_TRUE(w->applyButton->IsEnabled());
  EXPECT_TRUE(w->settingsPanel->IsEnabled());
  EXPECT_TRUE(w->ownPcView->IsEnabled());
  EXPECT_FALSE(w->busyAnimation->IsShown());
  EXPECT_EQ(w->statusText->GetLabel(), "7 devices selected");
  for (std::size_t row = 0; row < 7; ++row) {
    EXPECT_TRUE(w->deviceList.entry(row).checked);
    EXPECT_EQ(w->deviceList.entry(row).newIp, IpAddress(planned[row]));
  }
  EXPECT_EQ(guitest::simContacts().size(), contactsBefore) << "no device was contacted";
  keepShot("panel-plan");

  // DHCP and back: the plan stays as it was.
  w->chooseMethod(0);
  EXPECT_EQ(w->deviceList.entry(6).newIp, IpAddress("10.0.1.2"));
  w->chooseMethod(1);
  for (std::size_t row = 0; row < 7; ++row)
    EXPECT_EQ(w->deviceList.entry(row).newIp, IpAddress(planned[row]));
  EXPECT_EQ(rowText(w->endIpFields), "10.0.1.2");
}

// A typed address the subnet reserves is red, and Apply refuses it and says why; nothing is
// sent.
TEST(PanelLab, ApplyRefusesAReservedTypedAddressAndSaysWhy) {
  WindowPtr w = scannedWindow(2);
  w->chooseMethod(1);
  setRow(w->startIpFields, "10.0.0.10");
  setRow(w->subnetFields, "255.255.255.0");
  setRow(w->gatewayFields, "10.0.0.1");
  w->check(0);
  w->deviceList.setNewIpManually(0, IpAddress("10.0.0.255"));
  wxCommandEvent changed(wxEVT_TEXT);
  w->onAddressFieldChanged(changed);
  EXPECT_TRUE(w->deviceList.isConflict(w->deviceList.entry(0)));
  ASSERT_TRUE(w->applyButton->IsEnabled()) << "Apply is there to say why";
  EXPECT_EQ(w->applyButton->GetToolTipText(),
            "New IP 10.0.0.255 is the broadcast address of the subnet");
  const std::size_t contactsBefore = guitest::simContacts().size();
  w->apply();
  ASSERT_EQ(w->refusals.size(), 1u);
  EXPECT_EQ(w->refusals[0], "New IP 10.0.0.255 is the broadcast address of the subnet");
  EXPECT_TRUE(w->questions.empty());
  EXPECT_FALSE(w->currentRun);
  EXPECT_EQ(guitest::simContacts().size(), contactsBefore);

  w->deviceList.setNewIpManually(0, IpAddress("10.0.0.1"));
  w->onAddressFieldChanged(changed);
  w->apply();
  ASSERT_EQ(w->refusals.size(), 2u);
  EXPECT_EQ(w->refusals[1], "New IP 10.0.0.1 is the gateway's address");
  EXPECT_FALSE(w->currentRun);
}

TEST(PanelLab, ImpossibleApplyStatesGoToTheAssertionChannel) {
  struct Report {
    wxString func, cond, msg;
  };
  static std::vector<Report> reports;
  reports.clear();
  wxAssertHandler_t previous = wxSetAssertHandler(
      [](const wxString&, int, const wxString& func, const wxString& cond, const wxString& msg) {
        reports.push_back({func, cond, msg});
      });

  WindowPtr w = scannedWindow(1);
  w->chooseMethod(1);
  setRow(w->startIpFields, "10.0.0.10");
  w->apply();  // nothing ticked: the plan is empty
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].func, "LanvoMainWindow::onApplyConfiguration");
  EXPECT_EQ(reports[0].msg, "No ip address range specified.");
  EXPECT_FALSE(w->currentRun);

  // A complete plan without Subnet: reported, and the run goes on; the rows that cannot be
  // configured without a mask are reported failed, not dropped.
  std::size_t contactsBefore = guitest::simContacts().size();
  w->check(0);
  setRow(w->subnetFields, "");
  w->apply();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].cond, "networkMask.valid()");
  EXPECT_EQ(reports[1].msg, "Network mask not valid.");
  ASSERT_TRUE(w->currentRun);
  EXPECT_TRUE(w->currentRun->jobs().empty());
  ASSERT_EQ(w->currentRun->refused().size(), 1u);
  EXPECT_EQ(w->currentRun->refused()[0]->failure(), lanvo::ConfigJob::Failure::kRefusedNoAddress);
  EXPECT_FALSE(w->settingsPanel->IsEnabled());
  EXPECT_FALSE(w->applyButton->IsEnabled());
  EXPECT_TRUE(w->busyAnimation->IsShown());
  EXPECT_TRUE(w->busyAnimation->IsPlaying());
  EXPECT_EQ(w->statusText->GetLabel(), "Setting IP addresses...");

  w->apply();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2].msg, "There is already a configuration change running.");
  wxSetAssertHandler(previous);
  guitest::runEventLoopFor(1000);
  EXPECT_EQ(guitest::simContacts().size(), contactsBefore);
}

std::size_t rowNamed(const PanelWindow& w, const std::wstring& name) {
  for (std::size_t row = 0; row < w.deviceList.size(); ++row)
    if (w.deviceList.entry(row).name == name) return row;
  ADD_FAILURE() << "no row named " << wxString(name);
  return 0;
}

// Yes to the gateway question starts the run: six ticked rows get their addresses by MAC, the
// renamed row is renamed at its current address without an address change, the PC changes too.
TEST(PanelRun, GatewayQuestionOnceThenTheRunStarts) {
  std::mutex pcMutex;  // the PC's change runs beside the window
  std::vector<lanvo::LocalChangeRequest> pcChanges;
  WindowPtr w(new PanelWindow([&](const lanvo::LocalChangeRequest& r) {
    std::lock_guard<std::mutex> lock(pcMutex);
    pcChanges.push_back(r);
    return lanvo::LocalChangeOutcome::kChanged;
  }));
  ASSERT_TRUE(waitFor([&] { return w->deviceList.size() >= 11; }, 5000));
  w->chooseMethod(1);
  setRow(w->startIpFields, "10.0.0.10");
  setRow(w->subnetFields, "255.255.255.0");
  setRow(w->gatewayFields, "10.0.1.1");
  setRow(w->dnsServerFields, "192.168.1.53");

  const std::size_t recorder = rowNamed(*w, L"Server room");  // class 4
  const std::size_t carPark = rowNamed(*w, L"Car park");      // HTTP port 8080
  std::vector<std::size_t> ticked{recorder};
  for (std::size_t row = 0; ticked.size() < 6; ++row)
    if (row != recorder && row != carPark) ticked.push_back(row);
  for (std::size_t row : ticked) w->check(row);
  w->rename(carPark, L"Gate");
  w->deviceList.setLocalChecked(true);
  w->check(ticked[0]);  // replans with the PC, as its check box does
  const IpAddress pcAddress = w->deviceList.localEntry().newIp;
  EXPECT_EQ(pcAddress, IpAddress("10.0.0.16"));
  EXPECT_EQ(w->statusText->GetLabel(), "7 devices selected");

  w->answers = {wxYES};
  w->apply();
  ASSERT_EQ(w->questions.size(), 1u) << "asked once, though no row is near the gateway";
  EXPECT_EQ(w->questions[0], kGatewayQuestion);
  ASSERT_TRUE(w->currentRun);
  EXPECT_EQ(w->statusText->GetLabel(), "Changing this PC's address...");

  const auto& jobs = w->currentRun->jobs();
  ASSERT_EQ(jobs.size(), 7u);
  for (std::size_t row : ticked) {
    const lanvo::DeviceEntry& entry = w->deviceList.entry(row);
    auto job = jobs.find(entry.mac);
    ASSERT_NE(job, jobs.end()) << row;
    EXPECT_EQ(job->second->newAddress(), entry.newIp);
    EXPECT_EQ(job->second->mask(), IpAddress("255.255.255.0"));
    EXPECT_EQ(job->second->gateway(), IpAddress("10.0.1.1"));
    EXPECT_EQ(job->second->dns(), IpAddress("192.168.1.53"));
    std::string host = entry.currentIp.toString();
    std::string port = std::to_string(entry.httpPort);
    EXPECT_EQ(job->second->url(), row == recorder ? "http://techuser@" + host + ":" + port
                                                  : "http://" + host + ":" + port);
  }
  const lanvo::DeviceEntry& gate = w->deviceList.entry(carPark);
  ASSERT_EQ(jobs.count(gate.mac), 1u);
  const lanvo::ConfigJob& rename = *jobs.at(gate.mac);
  EXPECT_FALSE(rename.newAddress().isSet());
  EXPECT_EQ(rename.newName(), L"Gate");
  EXPECT_EQ(rename.url(), "http://10.77.5.4:8080");

  ASSERT_TRUE(waitFor(
      [&] {
        std::lock_guard<std::mutex> lock(pcMutex);
        return !pcChanges.empty();
      },
      3000));
  std::lock_guard<std::mutex> pcLock(pcMutex);
  ASSERT_EQ(pcChanges.size(), 1u);
  EXPECT_FALSE(pcChanges[0].dhcp);
  EXPECT_EQ(pcChanges[0].address, pcAddress);
  EXPECT_EQ(pcChanges[0].mask, IpAddress("255.255.255.0"));
  EXPECT_EQ(pcChanges[0].gateway, IpAddress("10.0.1.1"));

  // Locked while it runs; polled every 5 s once the PC's own change has ended.
  EXPECT_TRUE(w->configurationTimer.IsRunning());
  ASSERT_TRUE(waitFor([&] { return w->configurationTimer.GetInterval() == 5000; }, 3000));
  EXPECT_FALSE(w->settingsPanel->IsEnabled());
  EXPECT_FALSE(w->ownPcView->IsEnabled());
  EXPECT_FALSE(w->applyButton->IsEnabled());
  EXPECT_TRUE(w->busyAnimation->IsPlaying());
  EXPECT_EQ(w->statusText->GetLabel(), "This PC's address was changed");
  w->Show();
  w->Raise();
  guitest::runEventLoopFor(700);
  keepShot("panel-running");

  // What the devices received.
  ASSERT_TRUE(waitFor([] { return guitest::simEvents("set-address").size() >= 6; }, 3000));
  for (std::size_t row : ticked) {
    const lanvo::DeviceEntry& entry = w->deviceList.entry(row);
    auto sent = guitest::simEvents("set-address", entry.mac.toString());
    ASSERT_EQ(sent.size(), 1u) << row;
    EXPECT_EQ(sent[0].value("ip", ""), entry.newIp.toString());
    EXPECT_EQ(sent[0].value("mask", ""), "255.255.255.0");
    EXPECT_EQ(sent[0].value("gateway", ""), "10.0.1.1");
  }
  EXPECT_TRUE(guitest::simEvents("set-address", gate.mac.toString()).empty());
  ASSERT_TRUE(
      waitFor([&] { return !guitest::simEvents("name", gate.mac.toString()).empty(); }, 5000));
  EXPECT_EQ(guitest::simEvents("name", gate.mac.toString())[0].value("name", ""), "Gate");
}

// The rows of `w` whose devices take the addresses they are sent.
std::vector<std::size_t> plainRows(const PanelWindow& w) {
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < w.deviceList.size(); ++row)
    if (w.deviceList.entry(row).name != L"Stubborn") rows.push_back(row);
  return rows;
}

// Manual mode on the devices' own network: no question is asked.
void fillDeviceNetwork(PanelWindow& w) {
  w.chooseMethod(1);
  setRow(w.startIpFields, "10.77.9.10");
  setRow(w.subnetFields, "255.255.0.0");
  setRow(w.gatewayFields, "10.77.0.254");
  setRow(w.dnsServerFields, "192.168.1.53");
}

// The run's end as the window shows it: result text, result image, every lock released.
void expectRunEnded(PanelWindow& w, const char* text) {
  EXPECT_EQ(w.statusText->GetLabel(), text);
  EXPECT_FALSE(w.currentRun) << "the run is destroyed";
  EXPECT_FALSE(w.configurationTimer.IsRunning());
  EXPECT_FALSE(w.busyAnimation->IsPlaying());
  EXPECT_TRUE(w.busyAnimation->IsShown()) << "the result image stays";
  EXPECT_TRUE(w.settingsPanel->IsEnabled());
  ASSERT_NE(w.ownPcView, nullptr);
  EXPECT_TRUE(w.ownPcView->IsEnabled());
}

// Three cameras readdressed with DNS, one of them renamed; the run ends by itself, and the next
// scan shows them at their new addresses.
TEST(ConfigRun, FinishedRunUnlocksThePanel) {
  WindowPtr w = scannedWindow(5);
  w->Show();
  fillDeviceNetwork(*w);
  std::vector<std::size_t> rows = plainRows(*w);
  ASSERT_GE(rows.size(), 3u);
  rows.resize(3);
  for (std::size_t row : rows) w->check(row);
  w->rename(rows[0], L"Lobby");
  std::vector<std::pair<lanvo::MacAddress, IpAddress>> planned;
  for (std::size_t row : rows)
    planned.emplace_back(w->deviceList.entry(row).mac, w->deviceList.entry(row).newIp);

  w->apply();
  EXPECT_TRUE(w->questions.empty());
  ASSERT_TRUE(w->currentRun);
  EXPECT_FALSE(w->settingsPanel->IsEnabled());
  ASSERT_TRUE(waitFor([&] { return !w->currentRun; }, 40000)) << "the run never ended";
  expectRunEnded(*w, "Setting ip addresses finished");
  guitest::runEventLoopFor(500);
  keepShot("configrun-finished");

  for (const auto& [mac, ip] : planned) {
    auto sent = guitest::simEvents("set-address", mac.toString());
    ASSERT_EQ(sent.size(), 1u) << mac.toString();
    EXPECT_EQ(sent[0].value("ip", ""), ip.toString());
    EXPECT_EQ(sent[0].value("mask", ""), "255.255.0.0");
    auto dns = guitest::simEvents("dns", mac.toString());
    ASSERT_EQ(dns.size(), 1u) << mac.toString();
    EXPECT_EQ(dns[0].value("dns", ""), "192.168.1.53");
    bool listed = false;
    for (std::size_t row = 0; row < w->deviceList.size(); ++row)
      if (w->deviceList.entry(row).mac == mac) listed = w->deviceList.entry(row).currentIp == ip;
    EXPECT_TRUE(listed) << mac.toString() << " not listed at " << ip.toString();
  }
  auto names = guitest::simEvents("name", planned[0].first.toString());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].value("name", ""), "Lobby");
  EXPECT_TRUE(guitest::simEvents("name", planned[1].first.toString()).empty());
}

// A device that ignores the address command is asked again after 30 s and given up 30 s later:
// the run fails, the other device is still configured and the panel is unlocked.
TEST(ConfigRun, DeviceThatNeverTakesItsAddressFailsTheRun) {
  WindowPtr w = scannedWindow(5);
  w->Show();
  fillDeviceNetwork(*w);
  const std::size_t deaf = rowNamed(*w, L"Stubborn");
  const std::size_t plain = plainRows(*w).at(0);
  w->check(deaf);
  w->check(plain);
  const lanvo::DeviceEntry good = w->deviceList.entry(plain);
  const lanvo::MacAddress deafMac = w->deviceList.entry(deaf).mac;

  w->apply();
  ASSERT_TRUE(w->currentRun);
  ASSERT_TRUE(waitFor([&] { return !w->currentRun; }, 100000)) << "the run never ended";
  // One of the two failed: the text says so, not that all failed.
  expectRunEnded(*w, "Setting ip addresses failed for 1 of 2 devices");
  guitest::runEventLoopFor(500);
  keepShot("configrun-failed");

  EXPECT_EQ(guitest::simEvents("set-address", deafMac.toString()).size(), 2u)
      << "sent, retried once";
  auto sent = guitest::simEvents("set-address", good.mac.toString());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("ip", ""), good.newIp.toString());
  EXPECT_EQ(guitest::simEvents("dns", good.mac.toString()).size(), 1u);
}

// Real pointer clicks through the X server (xdotool), as a user's hand makes them.
void xdoClick(const wxPoint& screen) {
  const std::string command = "xdotool mousemove " + std::to_string(screen.x) + " " +
                              std::to_string(screen.y) + " sleep 0.1 click 1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  guitest::runEventLoopFor(400);
}
wxPoint centreOnScreen(wxWindow* window) {
  const wxRect r = window->GetScreenRect();
  return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}
wxPoint refreshToolOnScreen(PanelWindow& w) {
  const wxRect r = w.toolBar->GetToolRect(MainWindow::toolRefresh);
  return w.toolBar->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
}

// The header's check-box image ticks every row and the panel follows as for an edit (End IP,
// Apply); then Refresh pressed just before Apply and again during the run changes nothing: the
// run goes on until every device has its DNS server, and ends on its own result.
TEST(ConfigRun, HeaderTicksAllAndRefreshLeavesTheRunAlone) {
  WindowPtr w = scannedWindow(6);
  w->Show();
  w->Raise();
  fillDeviceNetwork(*w);
  guitest::runEventLoopFor(500);
  ASSERT_FALSE(w->applyButton->IsEnabled()) << "nothing ticked yet";
  EXPECT_EQ(rowText(w->endIpFields), "...");

  const wxRect view = w->deviceListView->GetScreenRect();
  xdoClick(wxPoint(view.x + w->deviceListView->GetColumn(0)->GetWidth() / 2, view.y + 8));
  for (std::size_t row = 0; row < w->deviceList.size(); ++row)
    EXPECT_TRUE(w->deviceList.entry(row).checked) << row;
  EXPECT_EQ(w->headerCheckState, PanelWindow::HeaderCheck::kAll);
  EXPECT_TRUE(w->applyButton->IsEnabled()) << "the header tick is an edit like any other";
  EXPECT_EQ(rowText(w->endIpFields), w->deviceList.lastAssigned().toString());
  EXPECT_EQ(w->statusText->GetLabel(),
            wxString::Format("%zu devices selected", w->deviceList.size()));
  std::vector<lanvo::MacAddress> macs;
  for (std::size_t row = 0; row < w->deviceList.size(); ++row)
    macs.push_back(w->deviceList.entry(row).mac);

  // Refresh starts a scan; Apply comes while it is still pending.
  xdoClick(refreshToolOnScreen(*w));
  xdoClick(centreOnScreen(w->applyButton));
  // Apply asks the wire about the new addresses first; then the run starts.
  ASSERT_TRUE(waitFor([&] { return w->currentRun != nullptr; }, 15000)) << "Apply started no run";
  EXPECT_TRUE(w->questions.empty());
  // The devices take their addresses 1.5 s after the command: the pending scan finishes while
  // every job still waits, and the run must go on.
  guitest::runEventLoopFor(3500);
  EXPECT_TRUE(w->currentRun) << "a scan started before Apply ended the run";
  xdoClick(refreshToolOnScreen(*w));  // during the run: nothing
  EXPECT_TRUE(w->currentRun);

  ASSERT_TRUE(waitFor([&] { return !w->currentRun; }, 60000)) << "the run never ended";
  expectRunEnded(*w, "Setting ip addresses finished");
  keepShot("configrun-refresh");
  for (const lanvo::MacAddress& mac : macs) {
    const auto dns = guitest::simEvents("dns", mac.toString());
    ASSERT_EQ(dns.size(), 1u) << mac.toString() << " got no DNS server";
    EXPECT_EQ(dns[0].value("dns", ""), "192.168.1.53");
  }
}

}  // namespace
