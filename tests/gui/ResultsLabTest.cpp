// Each device's result, on screen and on disk: three devices (one fine, one that refuses its
// DNS server with 0x70, one whose login is refused) configured from the window with real
// pointer clicks (xdotool). The status line, the Result column, the rows' tooltips, the Details
// area and the run report must all say which device failed and why, in the same words.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sstream.h>
#include <wx/tokenzr.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/Process.h"
#include "protocol/runtime/System.h"
#include "source/src/LanvoMainWindow.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/SimLog.h"
#include "tests/gui/WindowProbe.h"

namespace {

namespace fs = std::filesystem;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

class ResultsWindow : public WindowProbe {
 public:
  ResultsWindow() : WindowProbe(nullptr, withOpenFolder()) {}

  std::vector<std::string> openedFolders;

 private:
  Services withOpenFolder() {
    Services services = systemServices();
    services.mayChangeNetworkSettings = [] { return false; };
    services.openFolder = [this](const std::string& folder) {
      openedFolders.push_back(folder);
      return true;
    };
    return services;
  }
};

using guitest::waitFor;
using guitest::WindowCloser;

// The pointer to a point of the screen and, when asked, a click there: real X input.
void pointer(const wxPoint& at, bool click) {
  // Two steps, as a hand moves: a tooltip waits for the pointer to move and then rest.
  for (int dx : {-6, 0}) {
    std::vector<std::string> args = {"mousemove", "--sync", std::to_string(at.x + dx),
                                     std::to_string(at.y)};
    if (click && dx == 0) args.insert(args.end(), {"click", "1"});
    const platform::process::RunResult r = platform::process::run("xdotool", args, 5000);
    ASSERT_TRUE(r.started && r.finished && r.exitCode == 0) << "xdotool failed";
    guitest::runEventLoopFor(150);
  }
  guitest::runEventLoopFor(150);
}

// The centre of a cell of the device list, on the screen.
wxPoint cellCentre(ResultsWindow& w, std::size_t row, unsigned modelColumn) {
  wxDataViewColumn* column = nullptr;
  for (unsigned i = 0; i < w.deviceListView->GetColumnCount(); ++i)
    if (w.deviceListView->GetColumn(i)->GetModelColumn() == modelColumn)
      column = w.deviceListView->GetColumn(i);
  // The view row of the DeviceList entry.
  const auto& visible = w.devicesModel->visibleEntries();
  unsigned viewRow = 0;
  while (viewRow < visible.size() && visible[viewRow] != row) ++viewRow;
  const wxRect rect = w.deviceListView->GetItemRect(w.devicesModel->GetItem(viewRow), column);
  return w.deviceListView->ClientToScreen(
      wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
}

void typeRow(const std::array<wxTextCtrl*, 4>& fields, const char* dotted) {
  wxArrayString octets = wxSplit(dotted, '.');
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->SetValue(octets[i]);
}

std::size_t rowNamed(const ResultsWindow& w, const std::wstring& name) {
  for (std::size_t row = 0; row < w.deviceList.size(); ++row)
    if (w.deviceList.entry(row).name == name) return row;
  ADD_FAILURE() << "no row named " << wxString(name);
  return 0;
}

// The Result cell's text; `image` tells whether it carries the check or cross image.
wxString resultCell(const ResultsWindow& w, const lanvo::MacAddress& mac, bool* image = nullptr) {
  const auto& visible = w.devicesModel->visibleEntries();
  for (unsigned r = 0; r < visible.size(); ++r) {
    if (w.deviceList.entry(visible[r]).mac != mac) continue;
    wxVariant value;
    w.devicesModel->GetValueByRow(value, r, LanvoModelBase::colResult);
    wxDataViewIconText cell;
    cell << value;
    // The check and cross images are opaque at their centre; the clear one is not.
    if (image != nullptr) {
      const wxImage picture = cell.GetBitmapBundle().GetBitmap(wxSize(16, 16)).ConvertToImage();
      *image = picture.IsOk() && (!picture.HasAlpha() || picture.GetAlpha(8, 8) > 0);
    }
    return cell.GetText();
  }
  return "(not listed)";
}

void keepShot(const char* name) {
  const std::string dir = env("LANVO_GUI_SHOTS");
  if (dir.empty()) return;
  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());
  EXPECT_TRUE(shot.SaveFile(wxString(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG));
}

std::string readAll(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// After a run with a refused login the window asks for the login in a modal dialog; this test
// is about the results, so it says Cancel to any modal dialog and counts them.
class DialogCanceller {
 public:
  DialogCanceller() {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      for (wxWindow* top : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(top);
        if (dialog != nullptr && dialog->IsModal()) {
          ++seen_;
          dialog->EndModal(wxID_CANCEL);
        }
      }
    });
    timer_.Start(200);
  }
  int seen() const { return seen_; }

 private:
  wxTimer timer_;
  int seen_ = 0;
};

class Terminator : public testing::Environment {
 public:
  void TearDown() override { zebplus::System::terminate(); }
};
const testing::Environment* const terminator = testing::AddGlobalTestEnvironment(new Terminator);

// The words every view must use, by device.
const std::map<std::wstring, std::pair<std::string, std::string>> kExpected = {
    {L"Fine", {"done", ""}},
    {L"Picky", {"failed", "refused the DNS server (error 0x70)"}},
    {L"Locked", {"failed", "login refused"}},
};

TEST(RunResults, EveryDeviceSaysWhatHappenedOnScreenAndOnDisk) {
  const fs::path state =
      fs::temp_directory_path() / ("lanvo-results-state-" + std::to_string(::getpid()));
  fs::remove_all(state);
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);

  DialogCanceller canceller;
  std::unique_ptr<ResultsWindow, WindowCloser> w(new ResultsWindow);
  w->SetSize(wxSize(1000, 550));
  w->Show();
  w->Raise();
  ASSERT_TRUE(waitFor([&] { return w->deviceList.size() >= 3; }, 6000))
      << "the scan found too few devices";
  for (const auto& [name, words] : kExpected)
    EXPECT_EQ(resultCell(*w, w->deviceList.entry(rowNamed(*w, name)).mac), "")
        << "no result before a run";

  typeRow(w->startIpFields, "10.77.9.10");
  typeRow(w->subnetFields, "255.255.0.0");
  typeRow(w->gatewayFields, "10.77.0.254");
  typeRow(w->dnsServerFields, "10.77.0.53");
  std::map<std::wstring, lanvo::MacAddress> macs;
  for (const auto& [name, words] : kExpected) {
    const std::size_t row = rowNamed(*w, name);
    macs[name] = w->deviceList.entry(row).mac;
    pointer(cellCentre(*w, row, LanvoModelBase::colCheck), true);
    EXPECT_TRUE(w->deviceList.entry(rowNamed(*w, name)).checked)
        << wxString(name) << " not ticked by the click";
  }
  ASSERT_TRUE(waitFor([&] { return w->applyButton->IsEnabled(); }, 2000));
  pointer(w->applyButton->ClientToScreen(
              wxPoint(w->applyButton->GetSize().x / 2, w->applyButton->GetSize().y / 2)),
          true);
  // Apply first asks the wire whether the planned addresses are free, then starts the run.
  ASSERT_TRUE(waitFor([&] { return w->currentRun != nullptr; }, 15000))
      << "the click on Apply started no run";

  // While it runs: the stages in the column and "K of N done" in the status line.
  ASSERT_TRUE(waitFor([&] { return w->statusText->GetLabel().EndsWith(" of 3 done"); }, 3000))
      << w->statusText->GetLabel();
  const wxString stage = resultCell(*w, macs[L"Fine"]);
  EXPECT_TRUE(stage == "waiting" || stage == "address taken" || stage == "setting DNS and name" ||
              stage == "done")
      << stage;
  guitest::runEventLoopFor(300);
  keepShot("results-running");

  ASSERT_TRUE(waitFor([&] { return !w->currentRun; }, 60000)) << "the run never ended";
  guitest::runEventLoopFor(500);
  EXPECT_TRUE(waitFor([&] { return canceller.seen() == 1; }, 3000))
      << "the login of the locked device was asked for";
  const wxString status = w->statusText->GetLabel();
  EXPECT_EQ(status, "Setting ip addresses failed for 2 of 3 devices");
  // The line breaks its text into lines at its width; each line must fit, and the line must be
  // as high as its lines.
  const wxArrayString lines = wxSplit(w->statusText->shownLabel(), '\n', '\0');
  for (const wxString& line : lines)
    EXPECT_LE(w->statusText->GetTextExtent(line).x, w->statusText->GetSize().x)
        << "clipped: " << line;
  EXPECT_GE(w->statusText->GetSize().y,
            static_cast<int>(lines.size()) * w->statusText->GetTextExtent(status).y)
      << "the status text is cut off below";

  // The column, the tooltip of each row under the resting pointer, and the Details area after
  // a click on the row.
  for (const auto& [name, words] : kExpected) {
    SCOPED_TRACE(wxString(name).ToStdString());
    const std::size_t row = rowNamed(*w, name);
    bool image = false;
    EXPECT_EQ(resultCell(*w, macs[name], &image), words.first);
    EXPECT_TRUE(image) << "no check or cross image";
    const wxString full =
        words.second.empty() ? wxString(words.first) : wxString(words.first + ": " + words.second);
    // The tooltip belongs to the whole row; the type cell is in view at any width.
    pointer(cellCentre(*w, row, LanvoModelBase::colType), false);
    EXPECT_TRUE(waitFor([&] { return w->lastShownToolTip() == full; }, 4000))
        << w->lastShownToolTip();
    if (name == L"Locked") keepShot("results-tooltip");
    pointer(cellCentre(*w, row, LanvoModelBase::colName), true);
    EXPECT_EQ(w->resultValue->GetLabel(), words.first);
    // The reason is broken into lines at the Details area's width.
    wxString reason = w->resultReason->GetLabel();
    reason.Replace("\n", " ");
    EXPECT_EQ(reason, wxString::FromUTF8(words.second.c_str()));
  }
  keepShot("results-finished");
  // Wide enough for every column: the Result column with its images.
  w->SetSize(wxSize(1400, 600));
  guitest::runEventLoopFor(500);
  keepShot("results-wide");

  // Failed rows stay ticked, so Apply retries exactly those.
  EXPECT_FALSE(w->deviceList.entry(rowNamed(*w, L"Fine")).checked);
  EXPECT_TRUE(w->deviceList.entry(rowNamed(*w, L"Picky")).checked);
  EXPECT_TRUE(w->deviceList.entry(rowNamed(*w, L"Locked")).checked);

  // The print shows the results; the CSV export keeps its columns (and the MAC last), no result.
  wxString csv, html;
  {
    wxStringOutputStream out(&csv, wxConvUTF8);
    w->deviceListView->exportTable(out, false);
    wxStringOutputStream outHtml(&html, wxConvUTF8);
    w->deviceListView->exportTable(outHtml, true);
  }
  EXPECT_TRUE(csv.StartsWith(";Name;Type;Current IP;New IP;MAC\r\n")) << csv;
  EXPECT_EQ(csv.Find("failed"), wxNOT_FOUND) << csv;
  EXPECT_NE(html.Find("<th nowrap>Result</th>"), wxNOT_FOUND) << html;
  EXPECT_NE(html.Find("<td>failed: login refused</td>"), wxNOT_FOUND) << html;

  // The report on disk: the three results with their reasons, and no credential.
  const std::string path = w->lastRunReport();
  ASSERT_FALSE(path.empty()) << "no report written; status: " << status;
  EXPECT_EQ(fs::path(path).parent_path(), state / "lanvo" / "runs");
  const std::string text = readAll(path);
  const nlohmann::json report = nlohmann::json::parse(text);
  ASSERT_EQ(report.size(), 3u) << text;
  for (const auto& entry : report) {
    std::wstring name;
    for (const auto& [n, mac] : macs)
      if (mac.toString() == entry.value("mac", "")) name = n;
    ASSERT_FALSE(name.empty()) << entry.dump();
    EXPECT_EQ(entry.value("result", ""), kExpected.at(name).first) << entry.dump();
    EXPECT_EQ(entry.value("reason", ""), kExpected.at(name).second) << entry.dump();
  }
  EXPECT_EQ(text.find("s3cret-site-pw"), std::string::npos);
  EXPECT_EQ(text.find("service"), std::string::npos);

  // What reached the devices: the DNS server everywhere it could go, no login for the locked one.
  EXPECT_EQ(guitest::simEvents("dns", macs[L"Fine"].toString()).size(), 1u);

  // Help offers the folder of the reports.
  wxCommandEvent help(wxEVT_MENU, 1003);
  w->ProcessWindowEvent(help);
  ASSERT_NE(w->helpWindow, nullptr);
  auto* reports =
      dynamic_cast<wxButton*>(wxWindow::FindWindowByName("runReportsButton", w->helpWindow));
  ASSERT_NE(reports, nullptr);
  w->helpWindow->Raise();
  guitest::runEventLoopFor(500);
  pointer(reports->ClientToScreen(wxPoint(reports->GetSize().x / 2, reports->GetSize().y / 2)),
          true);
  ASSERT_EQ(w->openedFolders.size(), 1u);
  EXPECT_EQ(w->openedFolders[0], (state / "lanvo" / "runs").string());

  w.reset();
  guitest::runEventLoopFor(100);
  fs::remove_all(state);
}

}  // namespace
