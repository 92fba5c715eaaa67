// The device list against simulated devices: the window scans the lab's fleet
// (list-fleet.json) and the test works it with the mouse and keyboard, then looks at the
// screen. Runs under scripts/gui-test --in-lab inside a lab's client namespace.
#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/runtime/System.h"
#include "source/src/LanvoMainWindow.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/WindowProbe.h"

namespace {

class LabWindow : public WindowProbe {
 public:
  LabWindow() : WindowProbe(nullptr, systemServices()) {}
};

// The library's runtime ends with the test program, as it ends with the program.
class RuntimeEnvironment : public testing::Environment {
 public:
  void TearDown() override {
    zebplus::System::terminate();
    zebplus::NetworkScanner::releaseDetailBuffers();
  }
};
const testing::Environment* const runtime =
    testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

class DeviceListLab : public testing::Test {
 protected:
  LabWindow* w = nullptr;
  ScannedDevicesModel* model = nullptr;
  wxUIActionSimulator sim;

  void SetUp() override {
    w = new LabWindow;
    model = w->devicesModel;
    w->Show();
    w->Raise();
    // The first scan was started by the constructor; its results are read after 3000 ms.
    for (int i = 0; i < 50 && model->GetCount() < 5; ++i) guitest::runEventLoopFor(100);
    ASSERT_EQ(model->GetCount(), 5u);
  }
  void TearDown() override { w->Destroy(); }

  unsigned int rowOf(const wchar_t* name) const {
    for (unsigned int r = 0; r < model->GetCount(); ++r)
      if (model->getEntry(r)->name == name) return r;
    ADD_FAILURE() << "no row";
    return 0;
  }
  wxString cell(const wchar_t* name, unsigned int col) const {
    wxVariant v;
    model->GetValueByRow(v, rowOf(name), col);
    if (v.GetType() == "bool") return v.GetBool() ? "1" : "0";
    if (col == 2) {
      wxDataViewIconText t;
      t << v;
      return t.GetText();
    }
    return v.GetString();
  }
  // The cell's rectangle on the screen.
  wxRect screenCell(const wchar_t* name, unsigned int col) const {
    wxRect r = w->deviceListView->GetItemRect(model->GetItem(rowOf(name)),
                                              w->deviceListView->GetColumn(col));
    r.SetPosition(w->deviceListView->ClientToScreen(r.GetPosition()));
    return r;
  }
  void click(wxPoint at) {
    sim.MouseMove(at);
    guitest::runEventLoopFor(100);
    sim.MouseClick();
    guitest::runEventLoopFor(300);
  }
  void clickHeaderImage() {
    wxRect view = w->deviceListView->GetScreenRect();
    click(wxPoint(view.x + w->deviceListView->GetColumn(0)->GetWidth() / 2, view.y + 8));
  }
  // Types into a cell of the device list and commits with Enter.
  void typeInto(const wchar_t* name, unsigned int col, const char* text) {
    wxDataViewItem item = model->GetItem(rowOf(name));
    w->deviceListView->Select(item);
    w->deviceListView->EditItem(item, w->deviceListView->GetColumn(col));
    guitest::runEventLoopFor(300);
    sim.Text(text);
    sim.Char(WXK_RETURN);
    guitest::runEventLoopFor(300);
  }
};

// Pixels of the screenshot inside `area` that are close to `colour`.
int pixelsNear(const wxImage& shot, const wxRect& area, const wxColour& colour, int tolerance) {
  int n = 0;
  for (int y = area.y; y < area.GetBottom(); ++y)
    for (int x = area.x; x < area.GetRight(); ++x)
      if (guitest::colourDistance(
              wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)), colour) <=
          tolerance)
        ++n;
  return n;
}

TEST_F(DeviceListLab, ScanShowsTheFleetAndTheHeaderImageTicksAllInDisplayOrder) {
  // Names, types with their icons, addresses.
  const std::map<std::wstring, std::string> expected = {{L"Cam North", "10.77.3.1"},
                                                        {L"cam south", "10.77.3.2"},
                                                        {L"Gate", "10.77.3.3"},
                                                        {L"Recorder", "10.77.3.4"},
                                                        {L"Yard", "10.77.3.5"}};
  for (const auto& [name, ip] : expected) {
    EXPECT_EQ(cell(name.c_str(), 3), ip);
    wxVariant v;
    model->GetValueByRow(v, rowOf(name.c_str()), 2);
    wxDataViewIconText t;
    t << v;
    EXPECT_TRUE(t.GetIcon().IsOk()) << "every fleet device has a type icon";
  }
  EXPECT_EQ(cell(L"Recorder", 2), "NVX Recorder 16");

  // The own-PC row for root, with the lab client's address.
  ASSERT_NE(w->ownPcView, nullptr);
  wxVariant pc;
  w->ownPcModel->GetValueByRow(pc, 0, 3);
  EXPECT_EQ(pc.GetString(), "10.77.0.1");

  // Sorted by Current IP descending, the header image ticks every row and the plan hands
  // out addresses from the top of the list down.
  const char* start[] = {"10", "77", "9", "1"};
  for (int i = 0; i < 4; ++i) w->startIpFields[static_cast<std::size_t>(i)]->ChangeValue(start[i]);
  w->deviceList.setStartIp(lanvo::IpAddress("10.77.9.1"));
  w->deviceListView->GetColumn(3)->SetSortOrder(false);
  clickHeaderImage();
  EXPECT_EQ(cell(L"Yard", 4), "10.77.9.1");
  EXPECT_EQ(cell(L"Recorder", 4), "10.77.9.2");
  EXPECT_EQ(cell(L"Gate", 4), "10.77.9.3");
  EXPECT_EQ(cell(L"cam south", 4), "10.77.9.4");
  EXPECT_EQ(cell(L"Cam North", 4), "10.77.9.5");

  // What the screen shows: rows with names and addresses, the ticks drawn, the icons.
  guitest::runEventLoopFor(300);
  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());
  EXPECT_GT(pixelsNear(shot, screenCell(L"Yard", 4), *wxBLACK, 90), 10) << "address text";
  EXPECT_GT(pixelsNear(shot, screenCell(L"Yard", 1), *wxBLACK, 90), 10) << "name text";
  wxRect icon = screenCell(L"Recorder", 2);
  icon.SetWidth(24);
  EXPECT_GT(pixelsNear(shot, icon, wxColour(0x4a, 0x5d, 0x70), 30), 10) << "the disk stack";

  // Clicking the image again unticks all.
  clickHeaderImage();
  for (unsigned int r = 0; r < model->GetCount(); ++r) EXPECT_FALSE(model->getEntry(r)->checked);
}

// Ticks made in a filtered list while a rescan runs are still there when its results are
// read, whenever in the scan they were made.
TEST_F(DeviceListLab, TicksMadeInAFilteredListWhileAScanRunsSurviveIt) {
  auto ticked = [&] {
    std::vector<std::wstring> names;
    for (std::size_t i = 0; i < w->deviceList.size(); ++i)
      if (w->deviceList.entry(i).checked) names.push_back(w->deviceList.entry(i).name);
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::wstring> cameras{L"Cam North", L"cam south"};
  for (int delay : {0, 500, 1500, 2500, 2900}) {
    w->filterComboBox->SetValue("");
    w->startScan();
    guitest::runEventLoopFor(delay);
    w->filterComboBox->SetValue("cam");
    ASSERT_EQ(model->GetCount(), 2u);
    w->tickAllShownRows();
    EXPECT_EQ(ticked(), cameras) << "ticked " << delay << " ms into the scan";
    ASSERT_TRUE(guitest::waitFor([&] { return !w->scanTimer.IsRunning(); }, 5000));
    guitest::runEventLoopFor(200);
    EXPECT_EQ(ticked(), cameras) << "after a scan ticked " << delay << " ms in";
    w->tickAllShownRows();
    EXPECT_TRUE(ticked().empty());
  }
}

TEST_F(DeviceListLab, TypedNameIsBlueWithATickAndAConflictIsRed) {
  typeInto(L"Gate", 1, "Gate west");
  EXPECT_EQ(cell(L"Gate", 1), "Gate west");
  EXPECT_EQ(cell(L"Gate", 0), "1");
  EXPECT_FALSE(model->getEntry(rowOf(L"Gate"))->checked);

  typeInto(L"Yard", 4, "10.77.9.9");
  typeInto(L"Recorder", 4, "10.77.9.9");
  EXPECT_TRUE(w->deviceList.isConflict(*model->getEntry(rowOf(L"Yard"))));

  w->deviceListView->UnselectAll();  // selected rows are drawn in the selection colours
  guitest::runEventLoopFor(300);
  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());
  EXPECT_GT(pixelsNear(shot, screenCell(L"Gate", 1), wxColour(0, 0, 255), 60), 10) << "blue name";
  EXPECT_GT(pixelsNear(shot, screenCell(L"Yard", 4), wxColour(226, 0, 21), 60), 10) << "red";
  EXPECT_GT(pixelsNear(shot, screenCell(L"Recorder", 4), wxColour(226, 0, 21), 60), 10);
  EXPECT_EQ(pixelsNear(shot, screenCell(L"Cam North", 1), wxColour(0, 0, 255), 60), 0);
  // The typed name's box is ticked: the renderer draws a tick where the unticked box of
  // another row has none, so the two cells differ.
  wxRect ticked = screenCell(L"Gate", 0), plain = screenCell(L"Cam North", 0);
  int differing = 0;
  for (int y = 0; y < ticked.height; ++y)
    for (int x = 0; x < ticked.width; ++x)
      if (guitest::colourDistance(wxColour(shot.GetRed(ticked.x + x, ticked.y + y),
                                           shot.GetGreen(ticked.x + x, ticked.y + y),
                                           shot.GetBlue(ticked.x + x, ticked.y + y)),
                                  wxColour(shot.GetRed(plain.x + x, plain.y + y),
                                           shot.GetGreen(plain.x + x, plain.y + y),
                                           shot.GetBlue(plain.x + x, plain.y + y))) > 60)
        ++differing;
  EXPECT_GT(differing, 5);
}

TEST_F(DeviceListLab, OwnPcColumnsFollowAndTheFilterHistoryKeepsOneEntry) {
  guitest::runEventLoopFor(300);
  for (unsigned int i = 0; i < 5; ++i)
    EXPECT_EQ(w->ownPcView->GetColumn(i)->GetWidth(), w->deviceListView->GetColumn(i)->GetWidth())
        << i;

  // Typed into the combo box: the list filters as the user types; Enter commits.
  click(w->filterComboBox->GetScreenRect().GetLeftTop() + wxPoint(20, 10));
  sim.Text("Cam");
  guitest::runEventLoopFor(200);
  EXPECT_EQ(model->GetCount(), 2u);
  sim.Char(WXK_RETURN);
  guitest::runEventLoopFor(200);
  ASSERT_EQ(w->filterComboBox->GetCount(), 1u);
  EXPECT_EQ(w->filterComboBox->GetString(0), "Cam");
  w->filterComboBox->SelectAll();
  sim.Text("cam");
  sim.Char(WXK_RETURN);
  guitest::runEventLoopFor(200);
  // Focus leaving the box commits as well.
  click(screenCell(L"Cam North", 3).GetLeftTop() + wxPoint(5, 5));
  ASSERT_EQ(w->filterComboBox->GetCount(), 1u);
  EXPECT_EQ(w->filterComboBox->GetString(0), "cam");
  EXPECT_EQ(model->GetCount(), 2u);
}

}  // namespace
