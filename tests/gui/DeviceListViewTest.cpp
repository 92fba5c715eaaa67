// The device list models and the window's list handlers over recorded scan answers: cell
// values, colours and edits, the sort orders, the check-box header, the filter and its
// history, and the own-PC list's column widths.
#include <arpa/inet.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/uiaction.h>

#include "tests/gui/FakeScanWindow.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using guitest::device;
using guitest::TestWindow;
using lanvo::IpAddress;

class DeviceListView : public testing::Test {
 protected:
  lanvo::test::FakeScan scan;
  TestWindow* w = nullptr;
  ScannedDevicesModel* model = nullptr;

  void SetUp() override {
    // Scanner order: b, B, Cam 1, Door.
    for (const auto& d : {device("b", "Dome", "10.0.0.3", "00-00-00-00-00-03"),
                          device("B", "Box", "10.0.0.1", "00-00-00-00-00-01"),
                          device("Cam 1", "Encoder", "10.0.0.2", "00-00-00-00-00-04"),
                          device("Door", "Box", "10.0.0.10", "00-00-00-00-00-02")})
      scan.texts.push_back(lanvo::test::deviceXml(d));
    w = new TestWindow(&scan);
    model = w->devicesModel;
    w->readScan();
  }
  // The window goes at the next idle time; its scan timer must not read this test's scan
  // after the test ended.
  void TearDown() override {
    w->scanTimer.Stop();
    w->Destroy();
  }

  unsigned int rowOf(const std::wstring& name) const {
    for (unsigned int r = 0; r < model->GetCount(); ++r)
      if (model->getEntry(r)->name == name) return r;
    ADD_FAILURE() << "no row";
    return 0;
  }
  std::string names(const std::vector<unsigned int>& rows) const {
    std::string out;
    for (unsigned int r : rows) {
      if (!out.empty()) out += ",";
      out += wxString(model->getEntry(r)->name).ToStdString();
    }
    return out;
  }
  std::string visibleNames() const {
    std::vector<unsigned int> rows(model->GetCount());
    for (unsigned int r = 0; r < rows.size(); ++r) rows[r] = r;
    return names(rows);
  }
  wxString cell(const std::wstring& name, unsigned int col) const {
    wxVariant v;
    model->GetValueByRow(v, rowOf(name), col);
    return v.GetType() == "bool" ? wxString(v.GetBool() ? "1" : "0") : v.GetString();
  }
  wxColour colour(const std::wstring& name, unsigned int col) const {
    wxDataViewItemAttr attr;
    return model->GetAttrByRow(rowOf(name), col, attr) ? attr.GetColour() : wxColour();
  }
  void check(const std::wstring& name) { model->SetValueByRow(true, rowOf(name), 0); }
  // Types the Start IP into the panel, whose fields every later replanning reads.
  void plan(const char* start) {
    wxArrayString octets = wxSplit(start, '.');
    for (std::size_t i = 0; i < w->startIpFields.size(); ++i)
      w->startIpFields[i]->ChangeValue(octets[i]);
    w->deviceList.setStartIp(IpAddress(start));
  }
  // Clicks the device list's header, `x` pixels from the view's left edge.
  void clickHeader(int x) {
    wxRect view = w->deviceListView->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(view.x + x, view.y + 8);
    guitest::runEventLoopFor(100);
    sim.MouseClick();
    guitest::runEventLoopFor(300);
  }
};

TEST_F(DeviceListView, RowsShowTheScanWithIconsAndAddresses) {
  EXPECT_EQ(visibleNames(), "b,B,Cam 1,Door") << "scanner order";
  wxVariant type;
  model->GetValueByRow(type, rowOf(L"Door"), 2);
  wxDataViewIconText iconText;
  iconText << type;
  EXPECT_EQ(iconText.GetText(), "Box");
  EXPECT_EQ(iconText.GetIcon().GetSize(), wxSize(16, 16));
  EXPECT_EQ(cell(L"Door", 3), "10.0.0.10");
  EXPECT_EQ(cell(L"Door", 4), "");
  EXPECT_EQ(cell(L"Door", 0), "0");

  // The own-PC list: one row, the workstation with its PC icon.
  ASSERT_NE(w->ownPcModel, nullptr);
  EXPECT_EQ(w->ownPcModel->GetCount(), 1u);
  wxVariant pc;
  w->ownPcModel->GetValueByRow(pc, 0, 3);
  EXPECT_EQ(pc.GetString(), "10.0.0.99");
  w->ownPcModel->GetValueByRow(type, 0, 2);
  iconText << type;
  EXPECT_TRUE(iconText.GetIcon().IsOk());
  EXPECT_EQ(w->ownPcModel->getEntry(1), nullptr);
  EXPECT_EQ(model->getEntry(4), nullptr);
}

TEST_F(DeviceListView, OnvifRowsShowTheirProtocolAndCannotBeTicked) {
  zebplus::types::OnvifDevice gate;
  gate.endpoint = "urn:uuid:gate";
  gate.name = "Gate";
  gate.hardware = "Other Dome";
  gate.address = htonl(0x0A000032);  // 10.0.0.50
  gate.port = 80;
  scan.onvif = {gate};
  w->readScan();
  EXPECT_TRUE(w->toolBar->GetToolToggled(MainWindow::toolOnvif)) << "ONVIF devices on by default";
  EXPECT_EQ(cell(L"Gate", LanvoModelBase::colProtocol), "ONVIF");
  EXPECT_EQ(cell(L"Door", LanvoModelBase::colProtocol), "ZEB+");
  EXPECT_EQ(cell(L"Gate", LanvoModelBase::colCurrentIp), "10.0.0.50");
  const unsigned int r = rowOf(L"Gate");
  EXPECT_FALSE(model->IsEnabledByRow(r, LanvoModelBase::colCheck));
  EXPECT_FALSE(model->IsEnabledByRow(r, LanvoModelBase::colName));
  EXPECT_FALSE(model->IsEnabledByRow(r, LanvoModelBase::colNewIp));
  EXPECT_TRUE(model->IsEnabledByRow(rowOf(L"Door"), LanvoModelBase::colCheck));
  check(L"Gate");
  EXPECT_EQ(cell(L"Gate", 0), "0");
  EXPECT_FALSE(model->SetValueByRow(wxString("10.0.0.60"), r, LanvoModelBase::colNewIp));
  EXPECT_EQ(LanvoModelBase::onvifOnlyTip(),
            "ONVIF device: Lanvo changes the addresses of ZEB+ devices");

  // The CSV keeps its columns and lists the ONVIF row; the print shows the protocols.
  const lanvo::TableText csv = w->deviceListView->tableText(false);
  EXPECT_EQ(std::count(csv.headers.begin(), csv.headers.end(), L"Protocol"), 0);
  EXPECT_EQ(csv.rows.size(), 5u);
  bool gateListed = false;
  for (const auto& cells : csv.rows)
    gateListed = gateListed || std::find(cells.begin(), cells.end(), L"Gate") != cells.end();
  EXPECT_TRUE(gateListed);
  const lanvo::TableText print = w->deviceListView->tableText(true);
  EXPECT_EQ(std::count(print.headers.begin(), print.headers.end(), L"Protocol"), 1);
}

TEST_F(DeviceListView, SortedRowsFollowEachKeyInBothDirections) {
  check(L"Door");
  check(L"b");
  plan("10.0.0.20");  // Door .20, b .21
  struct Case {
    unsigned int column;
    const char* ascending;
  } cases[] = {
      {1, "B,Cam 1,Door,b"},  // code units: capitals first
      {2, "B,Door,b,Cam 1"},  // Box, Box (name decides), Dome, Encoder
      {3, "B,Cam 1,b,Door"},  // .1 .2 .3 .10, by bytes not by text
      {4, "Door,b,B,Cam 1"},  // rows without a new address last
      {0, "Door,b,B,Cam 1"},  // checked first, then by name
      {5, "Door,b,B,Cam 1"},  // checked first, then by MAC: 02 03 | 01 04
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names(model->sortedRows(c.column, true)), c.ascending) << c.column;
  }
  EXPECT_EQ(names(model->sortedRows(4, false)), "Cam 1,B,b,Door") << "no address first";
  EXPECT_EQ(names(model->sortedRows(5, false)), "Cam 1,B,b,Door") << "by MAC from the highest";
  EXPECT_EQ(names(model->sortedRows(1, false)), "b,Door,Cam 1,B");
}

TEST_F(DeviceListView, EditsGoThroughToTheDeviceListOrAreRefused) {
  check(L"Door");
  plan("10.0.0.20");
  unsigned int cam = rowOf(L"Cam 1");
  struct Case {
    const char* text;
    bool accepted;
    const char* shown;
    bool pinned;
  } cases[] = {
      {"192.168.1.300", false, "", false},
      {"camera.local", false, "", false},
      {"10.0.0.50", true, "10.0.0.50", true},
      {"10.0.0.300", false, "10.0.0.50", true},  // refused: the typed address stays
      {"", true, "10.0.0.21", false},            // back to the plan, after Door
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model->SetValueByRow(wxString(c.text), cam, 4), c.accepted) << c.text;
    EXPECT_EQ(cell(L"Cam 1", 4), c.shown) << c.text;
    EXPECT_EQ(model->getEntry(cam)->pinned, c.pinned) << c.text;
  }
  EXPECT_TRUE(model->getEntry(cam)->checked);
  EXPECT_FALSE(model->SetValueByRow(wxString("x"), cam, 2)) << "type is inert";
  EXPECT_FALSE(model->SetValueByRow(wxString("x"), cam, 3)) << "current IP is inert";

  // While a run is on nothing changes.
  model->setBusy(true);
  EXPECT_FALSE(model->SetValueByRow(false, cam, 0));
  EXPECT_FALSE(model->SetValueByRow(wxString("Other"), cam, 1));
  EXPECT_FALSE(model->SetValueByRow(wxString("10.0.0.60"), cam, 4));
  EXPECT_TRUE(model->getEntry(cam)->checked);
  EXPECT_EQ(cell(L"Cam 1", 1), "Cam 1");
  EXPECT_EQ(cell(L"Cam 1", 4), "10.0.0.21");
}

TEST_F(DeviceListView, TypedValuesAreBlueConflictsRedAndDhcpShowsAutomatic) {
  // A typed name ticks the box (also unchecked) and is blue.
  ASSERT_TRUE(model->SetValueByRow(wxString("North"), rowOf(L"b"), 1));
  EXPECT_EQ(cell(L"b", 1), "North");
  EXPECT_EQ(cell(L"b", 0), "1");
  EXPECT_EQ(cell(L"b", 5), "1");
  EXPECT_FALSE(model->getEntry(rowOf(L"b"))->checked);
  EXPECT_EQ(colour(L"b", 1), LanvoModelBase::typedColour);
  // Unticking the box drops the typed name.
  model->SetValueByRow(false, rowOf(L"b"), 0);
  EXPECT_EQ(cell(L"b", 1), "b");
  EXPECT_EQ(cell(L"b", 0), "0");
  EXPECT_FALSE(colour(L"b", 1).IsOk());

  // Two rows pinned to one address are red; a pinned row alone is blue.
  model->SetValueByRow(wxString("10.0.0.77"), rowOf(L"B"), 4);
  EXPECT_EQ(colour(L"B", 4), LanvoModelBase::typedColour);
  model->SetValueByRow(wxString("10.0.0.77"), rowOf(L"Door"), 4);
  EXPECT_EQ(colour(L"B", 4), LanvoModelBase::conflictColour);
  EXPECT_EQ(colour(L"Door", 4), wxColour(226, 0, 21));
  EXPECT_FALSE(colour(L"Cam 1", 4).IsOk());

  // DHCP: checked rows read "automatic", the others nothing; no conflict is drawn.
  w->deviceList.setAddressMode(lanvo::AddressMode::kDhcp);
  EXPECT_EQ(cell(L"B", 4), "automatic");
  EXPECT_EQ(cell(L"Cam 1", 4), "");
  EXPECT_EQ(colour(L"B", 4), LanvoModelBase::typedColour);
}

TEST_F(DeviceListView, EditingIsVetoedWhileBusyAndForNewIpInDhcpMode) {
  auto allowed = [&](unsigned int viewColumn) {
    wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_START_EDITING, w->deviceListView,
                          w->deviceListView->GetColumn(viewColumn), model->GetItem(0));
    model->onStartEditing(event);
    return event.IsAllowed();
  };
  EXPECT_TRUE(allowed(1));
  EXPECT_TRUE(allowed(4));
  w->deviceList.setAddressMode(lanvo::AddressMode::kDhcp);
  EXPECT_TRUE(allowed(1));
  EXPECT_FALSE(allowed(4));
  w->deviceList.setAddressMode(lanvo::AddressMode::kManual);
  model->setBusy(true);
  EXPECT_FALSE(allowed(1));
  EXPECT_FALSE(allowed(0));
}

TEST_F(DeviceListView, HeaderImageTicksAllInDisplayOrderAndBesideItSortsByTheChecks) {
  w->Show();
  guitest::runEventLoopFor(300);
  w->deviceListView->GetColumn(3)->SetSortOrder(false);  // Current IP descending
  plan("10.0.0.20");
  int width = w->deviceListView->GetColumn(0)->GetWidth();
  ASSERT_GT(width, w->checkBoxImages[0].GetDefaultSize().x);

  clickHeader(width / 2);
  for (const char* name : {"b", "B", "Cam 1", "Door"})
    EXPECT_TRUE(w->deviceList.entry(rowOf(wxString(name).ToStdWstring())).checked) << name;
  // Display order .10 .3 .2 .1 is the order of the plan.
  EXPECT_EQ(cell(L"Door", 4), "10.0.0.20");
  EXPECT_EQ(cell(L"b", 4), "10.0.0.21");
  EXPECT_EQ(cell(L"Cam 1", 4), "10.0.0.22");
  EXPECT_EQ(cell(L"B", 4), "10.0.0.23");

  clickHeader(width / 2);
  for (unsigned int r = 0; r < model->GetCount(); ++r) EXPECT_FALSE(model->getEntry(r)->checked);
  EXPECT_EQ(cell(L"Door", 4), "");

  // Beside the image: the first click puts unchecked rows first, by MAC from the highest;
  // the second checked rows first, by MAC from the lowest. No box changes.
  check(L"b");
  check(L"Door");
  clickHeader(1);
  wxDataViewColumn* sorting = w->deviceListView->GetSortingColumn();
  ASSERT_NE(sorting, nullptr);
  EXPECT_EQ(sorting->GetModelColumn(), 5u);
  EXPECT_EQ(names(w->deviceListView->displayRows()), "Cam 1,B,b,Door");
  clickHeader(1);
  EXPECT_EQ(names(w->deviceListView->displayRows()), "Door,b,B,Cam 1");
  EXPECT_TRUE(model->getEntry(rowOf(L"b"))->checked);
  EXPECT_FALSE(model->getEntry(rowOf(L"B"))->checked);

  // A busy model lets the header change nothing.
  model->setBusy(true);
  clickHeader(width / 2);
  EXPECT_FALSE(model->getEntry(rowOf(L"B"))->checked);
}

TEST_F(DeviceListView, FilterHidesRowsSurvivesARescanAndKeepsAHistory) {
  w->filterComboBox->SetValue("cAm");  // sends the text event
  EXPECT_EQ(visibleNames(), "Cam 1");
  w->readScan();
  EXPECT_EQ(visibleNames(), "Cam 1") << "a rescan keeps the filter";
  w->filterComboBox->SetValue("box");
  EXPECT_EQ(visibleNames(), "B,Door");
  wxCommandEvent clear(wxEVT_MENU, MainWindow::toolClearFilter);
  w->ProcessWindowEvent(clear);
  EXPECT_EQ(w->filterComboBox->GetValue(), "");
  EXPECT_EQ(visibleNames(), "b,B,Cam 1,Door");

  // Committed texts go to the top of the history, once, ignoring case.
  auto commit = [&](const char* text, bool byEnter) {
    w->filterComboBox->SetValue(text);
    if (byEnter) {
      wxCommandEvent enter(wxEVT_TEXT_ENTER, w->filterComboBox->GetId());
      enter.SetEventObject(w->filterComboBox);
      w->filterComboBox->ProcessWindowEvent(enter);
    } else {
      wxFocusEvent lost(wxEVT_KILL_FOCUS, w->filterComboBox->GetId());
      lost.SetEventObject(w->filterComboBox);
      w->filterComboBox->ProcessWindowEvent(lost);
    }
  };
  commit("Cam", true);
  commit("door", false);
  commit("cam", true);
  commit("", false);
  ASSERT_EQ(w->filterComboBox->GetCount(), 2u);
  EXPECT_EQ(w->filterComboBox->GetString(0), "cam");
  EXPECT_EQ(w->filterComboBox->GetString(1), "door");
}

TEST_F(DeviceListView, OwnPcColumnsFollowTheDeviceListWidths) {
  w->Show();
  guitest::runEventLoopFor(300);
  w->deviceListView->GetColumn(1)->SetWidth(230);
  w->deviceListView->GetColumn(2)->SetWidth(120);
  guitest::runEventLoopFor(300);
  for (unsigned int i = 0; i < 4; ++i)
    EXPECT_EQ(w->ownPcView->GetColumn(i)->GetWidth(), w->deviceListView->GetColumn(i)->GetWidth())
        << i;
  EXPECT_EQ(w->ownPcView->GetColumn(1)->GetWidth(), 230);
}

// Refreshing every row (the plan moved) keeps the selected row, and so does a New IP typed
// into the view, which refreshes every row itself.
// The names in the order the view shows its rows, read from the toolkit's tree.
std::string shownOrder(TestWindow* w) {
  GtkTreeModel* tree = gtk_tree_view_get_model(GTK_TREE_VIEW(w->deviceListView->GtkGetTreeView()));
  std::string out;
  for (gint i = 0; i < gtk_tree_model_iter_n_children(tree, nullptr); ++i) {
    GtkTreeIter iter{};
    if (!gtk_tree_model_iter_nth_child(tree, &iter, nullptr, i)) break;
    const unsigned int row = w->devicesModel->GetRow(wxDataViewItem(iter.user_data));
    if (!out.empty()) out += ",";
    out += wxString(w->devicesModel->getEntry(row)->name).ToStdString();
  }
  return out;
}

// A rescan or a new plan that leaves the rows in order only redraws them; one that moves a
// row has the view sort again, by whatever it sorts by.
TEST_F(DeviceListView, RescansAndPlansKeepTheShownOrderSorted) {
  w->Show();
  guitest::runEventLoopFor(300);
  w->deviceListView->GetColumn(3)->SetSortOrder(true);  // Current IP, as a header click
  model->Resort();
  guitest::runEventLoopFor(100);
  EXPECT_EQ(shownOrder(w), "B,Cam 1,b,Door");  // .1 .2 .3 .10
  w->readScan();                               // the same network
  EXPECT_EQ(shownOrder(w), "B,Cam 1,b,Door");
  // Cam 1 moves to .11 and B to .4: the same rows, another order.
  scan.texts[1] = lanvo::test::deviceXml(device("B", "Box", "10.0.0.4", "00-00-00-00-00-01"));
  scan.texts[2] =
      lanvo::test::deviceXml(device("Cam 1", "Encoder", "10.0.0.11", "00-00-00-00-00-04"));
  w->readScan();
  EXPECT_EQ(shownOrder(w), "b,B,Door,Cam 1");  // .3 .4 .10 .11
  w->deviceListView->GetColumn(3)->SetSortOrder(false);
  model->Resort();
  EXPECT_EQ(shownOrder(w), "Cam 1,Door,B,b");
  w->readScan();
  EXPECT_EQ(shownOrder(w), "Cam 1,Door,B,b") << "a rescan keeps the direction";

  // By New IP: the plan hands out addresses in the order of the ticks; a new Start IP that
  // keeps them in order keeps the rows, a pinned address that overtakes moves its row.
  w->deviceListView->GetColumn(4)->SetSortOrder(true);
  model->Resort();
  check(L"Door");
  check(L"b");
  plan("10.0.0.20");  // Door .20, b .21
  model->refreshAllRows();
  EXPECT_EQ(shownOrder(w), "Door,b,B,Cam 1");
  model->setEntryNewIp(rowOf(L"b"), IpAddress("10.0.0.5"));
  model->refreshAllRows();
  EXPECT_EQ(shownOrder(w), "b,Door,B,Cam 1");
}

TEST_F(DeviceListView, RefreshesAndTypedAddressesKeepTheSelection) {
  w->Show();
  guitest::runEventLoopFor(300);
  w->deviceListView->Select(model->GetItem(2));
  w->refreshDeviceViews();
  ASSERT_TRUE(w->deviceListView->GetSelection().IsOk());
  EXPECT_EQ(model->GetRow(w->deviceListView->GetSelection()), 2u);

  w->deviceListView->Select(model->GetItem(rowOf(L"B")));
  w->deviceListView->EditItem(model->GetItem(rowOf(L"B")), w->deviceListView->GetColumn(4));
  guitest::runEventLoopFor(300);
  wxUIActionSimulator sim;
  sim.Text("10.0.0.66");
  sim.Char(WXK_RETURN);
  guitest::runEventLoopFor(300);
  EXPECT_EQ(cell(L"B", 4), "10.0.0.66");
  EXPECT_TRUE(model->getEntry(rowOf(L"B"))->pinned);
  ASSERT_TRUE(w->deviceListView->GetSelection().IsOk());
  EXPECT_EQ(model->GetRow(w->deviceListView->GetSelection()), rowOf(L"B"));
}

}  // namespace
