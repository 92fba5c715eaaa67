// The site tools of the window against simulated devices: a site saved from the window and
// compared with what the scan finds (the Change column, the missing rows, the status line),
// and a plan file imported as `lanvo plan.csv` does, ticked, applied and checked in what the
// devices received.
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "protocol/runtime/System.h"
#include "source/src/site/SiteRecord.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/SimLog.h"
#include "tests/gui/WindowProbe.h"

namespace {

namespace fs = std::filesystem;
using guitest::waitFor;
using guitest::WindowCloser;

class SiteWindow : public WindowProbe {
 public:
  SiteWindow() : WindowProbe(nullptr, unprivileged()) {}
  std::vector<wxString> messages;
  std::deque<int> answers;

 protected:
  int showMessageBox(const wxString& message, const wxString&, long style) override {
    messages.push_back(message);
    if ((style & wxYES_NO) == 0) return wxOK;
    if (answers.empty()) return wxNO;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }

 private:
  static Services unprivileged() {
    Services s = systemServices();
    s.mayChangeNetworkSettings = [] { return false; };
    return s;
  }
};
using WindowPtr = std::unique_ptr<SiteWindow, WindowCloser>;

std::string scratch(const char* name) {
  const std::string dir = ::testing::TempDir() + "gui-site-" + std::to_string(::getpid());
  fs::create_directories(dir);
  return dir + "/" + name;
}

std::size_t rowOf(const SiteWindow& w, const std::string& mac) {
  for (std::size_t i = 0; i < w.deviceList.size(); ++i)
    if (w.deviceList.entry(i).mac.toString() == mac) return i;
  ADD_FAILURE() << "no row for " << mac;
  return 0;
}

// The Change cell of every view row, by the row's MAC.
std::map<std::string, std::string> changeCells(SiteWindow& w) {
  std::map<std::string, std::string> cells;
  for (unsigned row = 0; row < w.devicesModel->GetCount(); ++row) {
    wxVariant value;
    w.devicesModel->GetValueByRow(value, row, LanvoModelBase::colChange);
    cells[w.devicesModel->getEntry(row)->mac.toString()] = std::string(value.GetString().ToUTF8());
  }
  return cells;
}

void keepShot(const char* name) {
  const char* dir = std::getenv("LANVO_GUI_SHOTS");
  if (dir == nullptr) return;
  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());
  EXPECT_TRUE(shot.SaveFile(wxString(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG));
}

class Terminator : public testing::Environment {
 public:
  void TearDown() override { zebplus::System::terminate(); }
};
const testing::Environment* const terminator = testing::AddGlobalTestEnvironment(new Terminator);

// The lab's three generated devices: 02-4c-56-00-00-0N at 10.77.1.N.
TEST(SiteLab, ASavedSiteComparedWithTheScanMarksEveryRow) {
  ::setenv("XDG_STATE_HOME", scratch("state").c_str(), 1);  // no run reports of the machine
  WindowPtr w(new SiteWindow);
  w->Show();
  ASSERT_TRUE(waitFor([&] { return w->deviceList.size() >= 3; }, 6000)) << "the first scan";
  const std::string report = scratch("visit.html");
  ASSERT_TRUE(w->exportSiteReportTo(wxString::FromUTF8(report), "Depot"));
  std::ifstream in(lanvo::siteFilePathFor(report));
  nlohmann::json site = nlohmann::json::parse(in);
  ASSERT_EQ(site["devices"].size(), 3u);
  EXPECT_EQ(site["title"], "Depot");
  // The saved visit as it was before today: device 1 elsewhere, device 2 on older firmware,
  // device 3 not there yet, and one device that is gone since.
  for (auto& d : site["devices"]) {
    if (d["mac"] == "02-4c-56-00-00-01") d["ip"] = "10.77.1.101";
    if (d["mac"] == "02-4c-56-00-00-02") d["firmware"] = "01.00.00";
  }
  nlohmann::json gone = site["devices"][0];
  gone["mac"] = "02-4c-56-00-00-77";
  gone["name"] = "Old camera";
  gone["ip"] = "10.77.1.77";
  site["devices"].push_back(gone);
  site["devices"].erase(2);
  site["date"] = "2026-11-02";
  const std::string saved = scratch("saved.json");
  std::ofstream(saved) << site.dump(1);

  ASSERT_TRUE(w->compareWithSite(wxString::FromUTF8(saved)));
  bool shown = false;
  for (unsigned i = 0; i < w->deviceListView->GetColumnCount(); ++i)
    if (w->deviceListView->GetColumn(i)->GetModelColumn() == LanvoModelBase::colChange)
      shown = !w->deviceListView->GetColumn(i)->IsHidden() &&
              w->deviceListView->GetColumn(i)->IsSortable();
  EXPECT_TRUE(shown) << "the Change column, sortable, while a comparison is loaded";
  const std::map<std::string, std::string> expected = {{"02-4c-56-00-00-01", "moved"},
                                                       {"02-4c-56-00-00-02", "firmware changed"},
                                                       {"02-4c-56-00-00-03", "new"},
                                                       {"02-4c-56-00-00-77", "missing"}};
  EXPECT_EQ(changeCells(*w), expected);
  EXPECT_EQ(w->statusText->GetLabel(),
            "Since 2026-11-02: 1 new, 1 missing, 1 moved, 1 firmware changed");
  // The missing device stays last, greyed, and cannot be ticked, whichever way the list sorts.
  for (bool ascending : {true, false}) {
    const auto order = w->devicesModel->sortedRows(LanvoModelBase::colChange, ascending);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(w->devicesModel->getEntry(order.back())->mac.toString(), "02-4c-56-00-00-77");
  }
  const unsigned missingRow = 3;
  ASSERT_TRUE(w->devicesModel->isMissingRow(missingRow));
  EXPECT_FALSE(
      w->devicesModel->SetValueByRow(wxVariant(true), missingRow, LanvoModelBase::colCheck));
  wxDataViewItemAttr attr;
  EXPECT_TRUE(w->devicesModel->GetAttrByRow(missingRow, LanvoModelBase::colName, attr));
  EXPECT_TRUE(attr.HasColour());
  // A rescan keeps the marks.
  w->startScan();
  ASSERT_TRUE(waitFor([&] { return !w->scanTimer.IsRunning(); }, 6000));
  EXPECT_EQ(changeCells(*w), expected);
  w->Raise();
  guitest::runEventLoopFor(500);
  keepShot("site-compare");
  // A file that is no site: the reason is shown, the marks stay.
  std::ofstream(scratch("other.json")) << "{\"format\": \"other\"}";
  EXPECT_FALSE(w->compareWithSite(wxString::FromUTF8(scratch("other.json"))));
  ASSERT_FALSE(w->messages.empty());
  EXPECT_NE(w->messages.back().Find("not a site file"), wxNOT_FOUND) << w->messages.back();
  EXPECT_EQ(changeCells(*w), expected);
}

// The window's own CSV export comes back as a plan: the ticked row with its typed address and
// name, the unticked rows left alone.
TEST(SiteLab, TheWindowsExportImportsAsAPlan) {
  WindowPtr w(new SiteWindow);
  ASSERT_TRUE(waitFor([&] { return w->deviceList.size() >= 3; }, 6000)) << "the first scan";
  const std::size_t row = rowOf(*w, "02-4c-56-00-00-02");
  w->deviceList.setNewIpManually(row, lanvo::IpAddress("10.77.8.2"));
  w->deviceList.setNewName(row, L"Hall");
  const std::string csv = scratch("export.csv");
  ASSERT_TRUE(w->exportCsvTo(wxString::FromUTF8(csv)));
  lanvo::clearPlanInput(w->deviceList);
  ASSERT_TRUE(w->importPlanFrom(wxString::FromUTF8(csv)));
  EXPECT_EQ(w->statusText->GetLabel(), "Plan: 1 device matched, 0 not found");
  for (std::size_t i = 0; i < w->deviceList.size(); ++i) {
    const lanvo::DeviceEntry& e = w->deviceList.entry(i);
    EXPECT_EQ(e.checked, i == row) << i;
    if (i != row) continue;
    EXPECT_EQ(e.newIp.toString(), "10.77.8.2");
    EXPECT_EQ(e.newName, L"Hall");
  }
}

// As `lanvo plan.csv`: the plan is imported before the first scan has ended, its rows are
// matched when the scan comes, and Apply sends each device its address and name.
TEST(SiteLab, APlanFileIsTickedAndApplied) {
  const std::string plan = scratch("plan.csv");
  std::ofstream(plan, std::ios::binary) << "\xEF\xBB\xBFmac;ip;name\r\n"
                                           "02-4c-56-00-00-01;10.77.7.1;Tor Nord\r\n"
                                           "02-4c-56-00-00-02;10.77.7.2;\"T\xC3\xBCr S\xC3\xBC"
                                           "d\"\r\n"
                                           "02-4c-56-00-00-03;10.77.7.3;Gr\xC3\xB6\xC3\x9F"
                                           "e Halle\r\n"
                                           "02-4c-56-00-00-99;10.77.7.9;Not here\r\n";
  WindowPtr w(new SiteWindow);
  w->Show();
  ASSERT_TRUE(w->importPlanFrom(wxString::FromUTF8(plan)));
  ASSERT_TRUE(waitFor([&] { return w->importedPlan().matchedCount() == 3; }, 6000))
      << "the scan's rows matched: " << w->importedPlan().matchedCount();
  guitest::runEventLoopFor(200);  // the plan is shown after the scan's own redraw
  const std::wstring names[] = {L"Tor Nord", L"T\u00fcr S\u00fcd", L"Gr\u00f6\u00dfe Halle"};
  for (int n = 1; n <= 3; ++n) {
    const lanvo::DeviceEntry& e =
        w->deviceList.entry(rowOf(*w, "02-4c-56-00-00-0" + std::to_string(n)));
    EXPECT_TRUE(e.checked) << n;
    EXPECT_TRUE(e.pinned) << n;
    EXPECT_EQ(e.newIp.toString(), "10.77.7." + std::to_string(n));
    EXPECT_EQ(e.newName, names[n - 1]);
  }
  EXPECT_EQ(w->statusText->GetLabel(), "Plan: 3 devices matched, 1 not found");
  EXPECT_EQ(w->headerCheckState, WindowProbe::HeaderCheck::kAll);
  EXPECT_NE(w->statusText->GetToolTipText().Find("02-4c-56-00-00-99"), wxNOT_FOUND)
      << w->statusText->GetToolTipText();
  keepShot("site-plan");

  // A second import over the ticked rows asks first; No leaves everything as it is.
  EXPECT_FALSE(w->importPlanFrom(wxString::FromUTF8(plan)));
  ASSERT_FALSE(w->messages.empty());
  EXPECT_NE(w->messages.back().Find("replaces"), wxNOT_FOUND);
  // A bad file says where and changes nothing.
  std::ofstream(scratch("bad.csv")) << "mac;ip\n02-4c-56-00-00-01;10.77.7.300\n";
  EXPECT_FALSE(w->importPlanFrom(wxString::FromUTF8(scratch("bad.csv"))));
  EXPECT_NE(w->messages.back().Find("line 2: '10.77.7.300' is not an IPv4 address"), wxNOT_FOUND)
      << w->messages.back();
  EXPECT_EQ(w->deviceList.entry(rowOf(*w, "02-4c-56-00-00-01")).newIp.toString(), "10.77.7.1");

  w->answers = {wxYES, wxYES, wxYES};
  const std::size_t said = w->messages.size();
  w->apply();
  // The planned addresses are asked on the wire first; then the run starts.
  ASSERT_TRUE(waitFor([&] { return w->currentRun || w->messages.size() > said; }, 10000));
  ASSERT_TRUE(w->currentRun) << w->messages.back();
  for (int n = 1; n <= 3; ++n) {
    const std::string mac = "02-4c-56-00-00-0" + std::to_string(n);
    ASSERT_TRUE(waitFor([&] { return !guitest::simEvents("name", mac).empty(); }, 20000))
        << mac << " got no name";
    const auto sent = guitest::simEvents("set-address", mac);
    ASSERT_EQ(sent.size(), 1u) << mac;
    EXPECT_EQ(sent[0].value("ip", ""), "10.77.7." + std::to_string(n));
    EXPECT_EQ(guitest::simEvents("name", mac)[0].value("name", ""),
              std::string(wxString(names[n - 1]).ToUTF8()));
  }
  EXPECT_TRUE(guitest::simEvents("set-address", "02-4c-56-00-00-99").empty());
}

}  // namespace
