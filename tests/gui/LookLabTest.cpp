// How the window looks and answers the keyboard on the running desktop, against simulated
// devices (look-fleet.json, the lab's default set-up: the PC is 10.77.0.1/16). CTest runs this
// program once per desktop: Xvfb at scale 1, at GDK_SCALE=2 with GDK_DPI_SCALE=1.25, with the
// dark Adwaita theme, under a headless Weston (Wayland), and under a Weston with a seat (its
// x11 backend in an Xvfb of its own, scripts/gui-test --wayland-seat) where the toolkit's modal
// dialogs run and are answered with the seat's pointer and keyboard. What the screen shows is
// read back with tesseract, so a clipped digit fails as a user would see it.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/arrstr.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/uiaction.h>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "source/src/DeviceLoginDialog.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/ThemeColours.h"
#include "source/src/WindowLanguage.h"
#include "tests/TimeScale.h"
#include "tests/gui/ClippedControls.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/SimLog.h"
#include "tests/gui/WindowProbe.h"

namespace {

constexpr const char* kSelectedMac = "02-4c-56-00-0f-ff";
constexpr const char* kSelectedIp = "192.168.100.200";

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A Wayland client: under a headless Weston, or under one with a seat.
bool onWayland() { return env("LANVO_GUI_DISPLAY").rfind("wayland", 0) == 0; }
bool withSeat() { return env("LANVO_GUI_DISPLAY") == "wayland-seat"; }

class LookWindow : public WindowProbe {
 public:
  LookWindow() : WindowProbe(nullptr, privilegedServices()) {}

  std::vector<int> toolsUsed;
  std::vector<wxString> questions;
  bool realDialogs = false;  // the questions are the toolkit's own dialogs, answered by a user
  std::vector<int> answers;
  std::atomic<int> dialogsReturned{0};  // read by the thread that answers them

  int rowWithMac(const std::string& mac) const {
    for (unsigned int row = 0; row < devicesModel->GetCount(); ++row)
      if (devicesModel->getEntry(row)->mac.toString() == mac) return static_cast<int>(row);
    return -1;
  }
  void select(int row) {
    wxDataViewItem item = devicesModel->GetItem(static_cast<unsigned int>(row));
    deviceListView->Select(item);
    wxDataViewEvent changed(wxEVT_DATAVIEW_SELECTION_CHANGED, deviceListView, item);
    deviceListView->ProcessWindowEvent(changed);
  }

 protected:
  // The tools only say that their key reached them: no dialog, print preview or help window.
  void onPrint(wxCommandEvent&) override { toolsUsed.push_back(toolPrint); }
  void onExport(wxCommandEvent&) override { toolsUsed.push_back(toolExport); }
  void onHelp(wxCommandEvent&) override { toolsUsed.push_back(toolHelp); }
  void onRefresh(wxCommandEvent& event) override {
    toolsUsed.push_back(toolRefresh);
    LanvoMainWindow::onRefresh(event);
  }
  int showMessageBox(const wxString& message, const wxString& caption, long style) override {
    questions.push_back(message);
    if (!realDialogs) return wxNO;
    answers.push_back(LanvoMainWindow::showMessageBox(message, caption, style));
    ++dialogsReturned;
    return answers.back();
  }
};

using guitest::waitFor;
using guitest::WindowCloser;
using WindowPtr = std::unique_ptr<LookWindow, WindowCloser>;

WindowPtr shownWindow() {
  WindowPtr w(new LookWindow);
  w->Show();
  w->Raise();
  EXPECT_TRUE(waitFor([&] { return w->devicesModel->GetCount() >= 6; }, 6000))
      << "the scan found " << w->devicesModel->GetCount() << " devices";
  guitest::runEventLoopFor(300);
  return w;
}

// Ticks the selected device's row and switches the panel to manual addresses, as the user's
// clicks would; false when the row is not listed or refuses the tick.
bool tickSelectedAndGoManual(LookWindow& w) {
  const int row = w.rowWithMac(kSelectedMac);
  if (row < 0) return false;
  const wxDataViewItem item = w.devicesModel->GetItem(static_cast<unsigned int>(row));
  if (!w.devicesModel->ChangeValue(wxVariant(true), item, LanvoModelBase::colCheck)) return false;
  w.methodChoice->SetSelection(1);
  wxCommandEvent choice(wxEVT_CHOICE, w.methodChoice->GetId());
  choice.SetEventObject(w.methodChoice);
  choice.SetInt(1);
  w.methodChoice->ProcessWindowEvent(choice);
  return true;
}

// The screen area of `window` in the screenshot's pixels.
wxRect shotRect(const wxWindow* window, const wxWindow* until = nullptr) {
  wxRect rect = window->GetScreenRect();
  if (until != nullptr) rect.Union(until->GetScreenRect());
  const double scale = window->GetContentScaleFactor();
  return wxRect(static_cast<int>(rect.x * scale), static_cast<int>(rect.y * scale),
                static_cast<int>(rect.width * scale), static_cast<int>(rect.height * scale));
}

// With LANVO_GUI_SHOTS set, `shot` goes to $LANVO_GUI_SHOTS/<name>-<desktop>.png for a person
// to look at.
void keepShot(const wxImage& shot, const std::string& name) {
  const std::string dir = env("LANVO_GUI_SHOTS");
  if (dir.empty()) return;
  std::string desktop = "scale" + (env("GDK_SCALE").empty() ? "1" : env("GDK_SCALE"));
  if (!env("GTK_THEME").empty()) desktop += "-dark";
  shot.SaveFile(dir + "/" + name + "-" + desktop + ".png", wxBITMAP_TYPE_PNG);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every control shown in `window` lies inside its parent and has at least its smallest size.
void expectNothingClipped(const wxWindow* window) {
  const wxSize room = window->GetClientSize();
  for (const wxWindow* child : window->GetChildren()) {
    if (!child->IsShown() || child->IsTopLevel()) continue;
    const wxRect rect = child->GetRect();
    EXPECT_TRUE(wxRect(room).Contains(rect))
        << child->GetName() << " \"" << child->GetLabel() << "\" at " << rect.x << "," << rect.y
        << " " << rect.width << "x" << rect.height << " in " << room.x << "x" << room.y;
    const bool scrolls = dynamic_cast<const wxDataViewCtrl*>(child) != nullptr;
    if (child->GetChildren().empty() && !scrolls) {
      const wxSize minimum = child->GetEffectiveMinSize();
      EXPECT_GE(rect.width, minimum.x) << child->GetName() << " \"" << child->GetLabel() << "\"";
      EXPECT_GE(rect.height, minimum.y) << child->GetName() << " \"" << child->GetLabel() << "\"";
    } else if (!scrolls) {
      expectNothingClipped(child);
    }
  }
}

class Look : public testing::Test {
 protected:
  void SetUp() override {
    if (onWayland()) GTEST_SKIP() << "X server only: screenshots with import, keys with XTest";
  }
};

TEST_F(Look, AddressesMacAndStatusReadWholeOnScreen) {
  WindowPtr w = shownWindow();
  const int row = w->rowWithMac(kSelectedMac);
  ASSERT_GE(row, 0);
  w->select(row);
  guitest::runEventLoopFor(300);
  expectNothingClipped(w.get());
  EXPECT_LE(w->GetSize().x, 1000 * 13 / 10) << "the window grows only where text needs room";

  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());
  keepShot(shot, "details");
  // The Subnet row as the lab's /16 fills it.
  const std::string subnet = guitest::words(
      guitest::readText(shot, shotRect(w->subnetLabel, w->subnetFields[3]).Inflate(4), "--psm 7"));
  EXPECT_TRUE(contains(subnet, "Subnet 255 255 0 0")) << "read: " << subnet;
  // The Details values: a whole MAC address and a whole 15-character address.
  const std::string details =
      guitest::words(guitest::readText(shot, shotRect(w->ipValue, w->macValue).Inflate(4),
                                       "--psm 6 -c tessedit_char_whitelist=0123456789abcdef.-"));
  EXPECT_TRUE(contains(details, kSelectedMac)) << "read: " << details;
  EXPECT_TRUE(contains(details, kSelectedIp)) << "read: " << details;

  // The own-PC list is exactly one row high: its row, with no second row's room.
  ASSERT_NE(w->ownPcView, nullptr);
  GtkTreeView* tree = GTK_TREE_VIEW(w->ownPcView->GtkGetTreeView());
  GtkTreePath* first = gtk_tree_path_new_first();
  GdkRectangle area{};
  gtk_tree_view_get_background_area(tree, first, gtk_tree_view_get_column(tree, 0), &area);
  gtk_tree_path_free(first);
  EXPECT_GE(w->ownPcView->GetSize().y, area.height);
  EXPECT_LE(w->ownPcView->GetSize().y, area.height + 6) << "row " << area.height;

  // The longest status texts, whole, in the narrow space beside Apply.
  for (const char* status :
       {"Setting ip addresses failed for 9999 of 9999 devices", "Changing this PC's address...",
        "Checking 9999 addresses...", "Setting all ip addresses failed"}) {
    SCOPED_TRACE(status);
    w->statusText->SetLabel(status);
    guitest::runEventLoopFor(600);
    expectNothingClipped(w.get());
    wxImage statusShot = guitest::screenshot();
    const std::string read =
        guitest::words(guitest::readText(statusShot, shotRect(w->statusPanel), "--psm 6"));
    EXPECT_EQ(read, guitest::words(status)) << "shown as: " << w->statusText->shownLabel();
  }
}

// At the window's default size every column of the device list lies inside it, Result's header
// whole after New IP, and both address columns still show a whole 15-character address.
// The text a column's text renderer holds for the row it was last given.
std::string shownText(GtkTreeViewColumn* column) {
  std::string shown;
  GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
  for (GList* cell = cells; cell != nullptr; cell = cell->next) {
    if (!GTK_IS_CELL_RENDERER_TEXT(cell->data)) continue;
    gchar* text = nullptr;
    g_object_get(cell->data, "text", &text, nullptr);
    if (text != nullptr) shown = text;
    g_free(text);
  }
  g_list_free(cells);
  return shown;
}

TEST_F(Look, EveryColumnFitsTheListAtTheDefaultSize) {
  WindowPtr w = shownWindow();
  EXPECT_LE(w->GetSize().x, 1000 * 13 / 10) << "the window grows only where text needs room";
  // A 15-character New IP for the row whose Current IP has 15 characters.
  ASSERT_TRUE(tickSelectedAndGoManual(*w));
  const wxDataViewItem item =
      w->devicesModel->GetItem(static_cast<unsigned int>(w->rowWithMac(kSelectedMac)));
  const char* octets[] = {"192", "168", "100", "201"};
  for (std::size_t i = 0; i < 4; ++i) w->startIpFields[i]->SetValue(octets[i]);
  guitest::runEventLoopFor(500);

  // Geometry: no column reaches past the list's visible width, none is hidden but the sort key.
  GtkTreeView* tree = GTK_TREE_VIEW(w->deviceListView->GtkGetTreeView());
  GdkRectangle visible{};
  gtk_tree_view_get_visible_rect(tree, &visible);
  std::vector<wxDataViewColumn*> shown;
  for (unsigned int i = 0; i < w->deviceListView->GetColumnCount(); ++i)
    if (!w->deviceListView->GetColumn(i)->IsHidden())
      shown.push_back(w->deviceListView->GetColumn(i));
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown.back()->GetModelColumn(), static_cast<unsigned int>(LanvoModelBase::colResult));
  const wxRect last = w->deviceListView->GetItemRect(item, shown.back());
  const int resultTitle = w->deviceListView->GetTextExtent(shown.back()->GetTitle()).x;
  EXPECT_LE(last.x + resultTitle, visible.width) << "Result starts at " << last.x;
  GtkAdjustment* sideways = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(tree));
  EXPECT_LE(gtk_adjustment_get_upper(sideways), gtk_adjustment_get_page_size(sideways) + 1)
      << "the list scrolls sideways";
  // Every name and type whole: the toolkit's own natural width of each row's cell (text, the
  // type's icon, the renderers' padding) and the row's separator fit in the column.
  std::printf("window %dx%d, list %d, Name %d, Type %d\n", w->GetSize().x, w->GetSize().y,
              visible.width, shown[1]->GetWidth(), shown[2]->GetWidth());
  gint separator = 0;
  gtk_widget_style_get(GTK_WIDGET(tree), "horizontal-separator", &separator, nullptr);
  GtkTreeModel* rows = gtk_tree_view_get_model(tree);
  GtkTreeIter iter{};
  unsigned int rowsSeen = 0;
  for (gboolean more = gtk_tree_model_get_iter_first(rows, &iter); more;
       more = gtk_tree_model_iter_next(rows, &iter), ++rowsSeen) {
    for (std::size_t column : {1u, 2u}) {
      GtkTreeViewColumn* cells = GTK_TREE_VIEW_COLUMN(shown[column]->GetGtkHandle());
      gtk_tree_view_column_cell_set_cell_data(cells, rows, &iter, FALSE, FALSE);
      GtkCellArea* area = gtk_cell_layout_get_area(GTK_CELL_LAYOUT(cells));
      GtkCellAreaContext* context = gtk_cell_area_create_context(area);
      gint least = 0;
      gint natural = 0;
      gtk_cell_area_get_preferred_width(area, context, GTK_WIDGET(tree), &least, &natural);
      g_object_unref(context);
      EXPECT_LE(natural + separator, gtk_tree_view_column_get_width(cells))
          << shown[column]->GetTitle() << " \"" << shownText(cells) << "\" is cut off";
    }
  }
  EXPECT_EQ(rowsSeen, w->devicesModel->GetCount());

  // What the user reads: every header whole, and the row's two addresses whole.
  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());
  keepShot(shot, "columns");
  const double scale = w->GetContentScaleFactor();
  auto onScreen = [&](const wxRect& client) {
    const wxPoint at = w->deviceListView->ClientToScreen(client.GetPosition());
    return wxRect(static_cast<int>(at.x * scale), static_cast<int>(at.y * scale),
                  static_cast<int>(client.width * scale), static_cast<int>(client.height * scale));
  };
  const wxRect first = w->deviceListView->GetItemRect(item, shown[1]);
  ASSERT_FALSE(first.IsEmpty());
  // The header band: above the rows, from Name's left edge to the list's right edge.
  const int headerTop = 1;
  const int rowsTop = w->deviceListView->GetItemRect(w->deviceListView->GetTopItem(), shown[1]).y;
  const wxRect header(first.x, headerTop, visible.width - first.x, rowsTop - headerTop - 1);
  const std::string headers =
      guitest::words(guitest::readText(shot, onScreen(header), "--psm 7", 75));
  EXPECT_TRUE(contains(headers, "Name Type Current IP New IP Result")) << "read: " << headers;
  for (int column : {3, 4}) {
    const wxRect cell =
        w->deviceListView->GetItemRect(item, shown[static_cast<std::size_t>(column)]);
    const std::string address = guitest::words(guitest::readText(
        shot, onScreen(cell).Inflate(2), "--psm 7 -c tessedit_char_whitelist=0123456789."));
    EXPECT_EQ(address, column == 3 ? kSelectedIp : "192.168.100.201");
  }
}

TEST_F(Look, ToolIconsSitWithTheirLabels) {
  WindowPtr w = shownWindow();
  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());
  const double scale = w->GetContentScaleFactor();
  const wxRect bar = w->toolBar->GetScreenRect();
  for (int tool : {MainWindow::toolPrint, MainWindow::toolExport, MainWindow::toolRefresh,
                   MainWindow::toolHelp}) {
    wxRect rect = w->toolBar->GetToolRect(tool);
    rect.Offset(bar.GetPosition());
    const wxRect pixels(static_cast<int>(rect.x * scale), static_cast<int>(rect.y * scale),
                        static_cast<int>(rect.width * scale),
                        static_cast<int>(rect.height * scale));
    // White columns: the icon comes first, a gap, then the label.
    std::vector<int> top(static_cast<std::size_t>(pixels.width), -1);
    std::vector<int> bottom(static_cast<std::size_t>(pixels.width), -1);
    for (int x = 0; x < pixels.width; ++x) {
      for (int y = 0; y < pixels.height; ++y) {
        const int px = pixels.x + x;
        const int py = pixels.y + y;
        if (px >= shot.GetWidth() || py >= shot.GetHeight()) continue;
        wxColour seen(shot.GetRed(px, py), shot.GetGreen(px, py), shot.GetBlue(px, py));
        if (guitest::colourDistance(seen, *wxWHITE) < 60) {
          if (top[static_cast<std::size_t>(x)] < 0) top[static_cast<std::size_t>(x)] = y;
          bottom[static_cast<std::size_t>(x)] = y;
        }
      }
    }
    int x = 0;
    auto span = [&](int& from, int& to, int& high, int& low) {
      while (x < pixels.width && top[static_cast<std::size_t>(x)] < 0) ++x;
      from = x;
      high = pixels.height;
      low = -1;
      int gap = 0;
      while (x < pixels.width && gap < static_cast<int>(2 * scale) + 1) {
        if (top[static_cast<std::size_t>(x)] < 0) {
          ++gap;
        } else {
          gap = 0;
          high = std::min(high, top[static_cast<std::size_t>(x)]);
          low = std::max(low, bottom[static_cast<std::size_t>(x)]);
          to = x;
        }
        ++x;
      }
    };
    int iconFrom = 0, iconTo = 0, iconTop = 0, iconBottom = 0;
    span(iconFrom, iconTo, iconTop, iconBottom);
    int labelFrom = 0, labelTo = 0, labelTop = 0, labelBottom = 0;
    span(labelFrom, labelTo, labelTop, labelBottom);
    ASSERT_GT(labelTo, labelFrom) << "tool " << tool << ": no label beside the icon";
    // The icon starts 3 units in, is drawn within 20 units (not at twice its size), and its
    // middle is the label's middle.
    EXPECT_NEAR(iconFrom, 3 * scale, 2 * scale) << "tool " << tool;
    EXPECT_LE(iconBottom - iconTop + 1, 21 * scale) << "tool " << tool;
    EXPECT_GE(iconBottom - iconTop + 1, 12 * scale) << "tool " << tool;
    EXPECT_NEAR((iconTop + iconBottom) / 2.0, (labelTop + labelBottom) / 2.0, 3 * scale)
        << "tool " << tool;
    EXPECT_LE(labelFrom - iconTo, 8 * scale) << "tool " << tool << ": label far from its icon";
  }
}

TEST_F(Look, RowColoursReadOnTheThemesList) {
  WindowPtr w = shownWindow();
  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());
  // The list's background as drawn: below its last row.
  const wxRect list = shotRect(w->deviceListView);
  const wxPoint empty(list.x + list.width / 2, list.GetBottom() - 6);
  const wxColour background(shot.GetRed(empty.x, empty.y), shot.GetGreen(empty.x, empty.y),
                            shot.GetBlue(empty.x, empty.y));
  EXPECT_LE(guitest::colourDistance(background, ThemeColours::viewBackground()), 8);

  // A typed name (blue) and a conflicting address (red) as the model hands them to the view.
  const int row = w->rowWithMac(kSelectedMac);
  ASSERT_GE(row, 0);
  w->devicesModel->SetValueByRow(wxString("Renamed"), static_cast<unsigned int>(row),
                                 LanvoModelBase::colName);
  wxDataViewItemAttr typed;
  ASSERT_TRUE(w->devicesModel->GetAttrByRow(static_cast<unsigned int>(row), LanvoModelBase::colName,
                                            typed));
  EXPECT_GE(ThemeColours::contrast(typed.GetColour(), background), ThemeColours::legibleContrast);
  for (const wxColour& mark : {LanvoModelBase::conflictColour, LanvoModelBase::typedColour}) {
    const wxColour shown = ThemeColours::legibleOn(mark, background);
    EXPECT_GE(ThemeColours::contrast(shown, background), ThemeColours::legibleContrast);
    // On a light list the colours are the ones the layout was drawn with.
    if (!ThemeColours::isDark(background)) {
      EXPECT_EQ(shown, mark);
    }
  }
}

TEST_F(Look, KeyboardTicksARowTypesAStartIpAndApplies) {
  WindowPtr w = shownWindow();
  wxUIActionSimulator keys;
  auto press = [&](int key, int modifiers = wxMOD_NONE) {
    keys.Char(key, modifiers);
    guitest::runEventLoopFor(150);
  };
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == w->deviceListView; }, 2000))
      << "the keyboard starts in the list";

  // Down to a row, Space ticks it.
  press(WXK_DOWN);
  const wxDataViewItem current = w->deviceListView->GetCurrentItem();
  ASSERT_TRUE(current.IsOk());
  const unsigned int row = w->devicesModel->GetRow(current);
  press(WXK_SPACE);
  EXPECT_TRUE(w->devicesModel->getEntry(row)->checked);
  std::size_t checked = 0;
  for (std::size_t i = 0; i < w->deviceList.size(); ++i)
    if (w->deviceList.entry(i).checked) ++checked;
  EXPECT_EQ(checked, 1u) << "Space ticks the focused row only";

  // Tab: the filter, the method, then the Start IP fields; '.' moves from octet to octet.
  auto focusIn = [](const wxWindow* control) {
    for (const wxWindow* f = wxWindow::FindFocus(); f != nullptr; f = f->GetParent())
      if (f == control) return true;
    return false;
  };
  press(WXK_TAB);
  EXPECT_TRUE(focusIn(w->filterComboBox));
  press(WXK_TAB);
  EXPECT_TRUE(focusIn(w->methodChoice));
  press(WXK_TAB);
  ASSERT_TRUE(focusIn(w->startIpFields[0]));
  keys.Text("10.77.100.1");
  guitest::runEventLoopFor(300);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(w->startIpFields[static_cast<std::size_t>(i)]->GetValue(),
              std::vector<const char*>({"10", "77", "100", "1"})[static_cast<std::size_t>(i)]);
  EXPECT_EQ(w->endIpFields[3]->GetValue(), "1") << "one ticked row, one address";

  // On through the rest of the panel to Apply; the read-only End IP row is passed over.
  std::vector<wxWindow*> expected;
  for (auto* row : {&w->subnetFields, &w->gatewayFields, &w->dnsServerFields})
    expected.insert(expected.end(), row->begin(), row->end());
  expected.push_back(w->applyButton);
  for (wxWindow* next : expected) {
    press(WXK_TAB);
    EXPECT_TRUE(focusIn(next)) << "expected " << next->GetName() << " \"" << next->GetLabel()
                               << "\"";
  }
  ASSERT_TRUE(w->applyButton->IsEnabled());
  ASSERT_TRUE(focusIn(w->applyButton));
  press(WXK_RETURN);
  EXPECT_TRUE(w->questions.empty());
  ASSERT_TRUE(waitFor(
      [&] { return w->currentRun != nullptr || w->statusText->GetLabel().Contains("finished"); },
      2000));
  // While it runs, the busy dots turn beside the status text in a colour that reads there.
  ASSERT_TRUE(waitFor([&] { return w->busyAnimation->IsPlaying(); }, 2000));
  guitest::runEventLoopFor(200);
  const wxImage status =
      guitest::screenshot().GetSubImage(shotRect(w->statusPanel, w->applyButton));
  keepShot(status, "busy");
  const wxImage dots = guitest::screenshot().GetSubImage(shotRect(w->busyAnimation));
  const wxColour dotColour = w->busyAnimation->shownDotColour();
  int dotPixels = 0;
  for (int y = 0; y < dots.GetHeight(); ++y)
    for (int x = 0; x < dots.GetWidth(); ++x)
      dotPixels +=
          guitest::colourDistance(
              wxColour(dots.GetRed(x, y), dots.GetGreen(x, y), dots.GetBlue(x, y)), dotColour) < 40;
  EXPECT_GT(dotPixels, 8 * w->busyAnimation->GetContentScaleFactor()) << "no busy dots seen";
  // The device hears its new address.
  EXPECT_TRUE(waitFor(
      [&] {
        return !guitest::simEvents("set-address", w->devicesModel->getEntry(row)->mac.toString())
                    .empty();
      },
      5000));
}

TEST_F(Look, ToolKeysFilterKeysAndTickAll) {
  WindowPtr w = shownWindow();
  wxUIActionSimulator keys;
  const struct {
    int key;
    int modifiers;
    int tool;
  } table[] = {{WXK_F5, wxMOD_NONE, MainWindow::toolRefresh},
               {'E', wxMOD_CONTROL, MainWindow::toolExport},
               {'P', wxMOD_CONTROL, MainWindow::toolPrint},
               {WXK_F1, wxMOD_NONE, MainWindow::toolHelp}};
  for (const auto& entry : table) {
    w->toolsUsed.clear();
    keys.Char(entry.key, entry.modifiers);
    guitest::runEventLoopFor(200);
    EXPECT_EQ(w->toolsUsed, std::vector<int>{entry.tool}) << "tool " << entry.tool;
  }
  // F5 started a real scan; its results are read scanDelayMs later. The ticks below are made
  // after that, not while the list is being reloaded.
  guitest::runEventLoopFor(LanvoMainWindow::scanDelayMs + 500);
  keys.Char('F', wxMOD_CONTROL);
  guitest::runEventLoopFor(200);
  bool inFilter = false;
  for (const wxWindow* f = wxWindow::FindFocus(); f != nullptr; f = f->GetParent())
    inFilter = inFilter || f == w->filterComboBox;
  ASSERT_TRUE(inFilter);

  // Filtered to the two cameras, Ctrl+A in the list does what the header's check box does:
  // those two rows ticked, then unticked, then ticked again; no other row.
  const std::size_t all = w->deviceList.size();
  keys.Text("Camera");
  ASSERT_TRUE(waitFor([&] { return w->devicesModel->GetCount() == 2; }, 2000))
      << w->devicesModel->GetCount() << " rows shown";
  keys.Char(WXK_TAB, wxMOD_SHIFT);
  guitest::runEventLoopFor(200);
  ASSERT_EQ(wxWindow::FindFocus(), w->deviceListView);
  auto ticked = [&] {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < w->deviceList.size(); ++i)
      if (w->deviceList.entry(i).checked)
        names.push_back(wxString(w->deviceList.entry(i).name).ToStdString());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> cameras{"Camera 0001", "Camera 0002"};
  for (const auto& expected : {cameras, std::vector<std::string>{}, cameras}) {
    keys.Char('A', wxMOD_CONTROL);
    // The key may take a while to arrive on a loaded machine (and at scale 2).
    EXPECT_TRUE(waitFor([&] { return ticked() == expected; }, 3000))
        << ticked().size() << " ticked, " << expected.size() << " expected";
    guitest::runEventLoopFor(200);  // and nothing more happens after it
    EXPECT_EQ(ticked(), expected);
  }
  EXPECT_EQ(w->headerCheckState, LookWindow::HeaderCheck::kSome);
  EXPECT_EQ(w->statusText->GetLabel(), "2 devices selected");

  // Escape in the filter empties it: every row is shown again, the ticks stay.
  keys.Char('F', wxMOD_CONTROL);
  guitest::runEventLoopFor(200);
  keys.Char(WXK_ESCAPE);
  ASSERT_TRUE(waitFor([&] { return w->devicesModel->GetCount() == all; }, 2000))
      << w->devicesModel->GetCount() << " rows shown";
  EXPECT_EQ(w->filterComboBox->GetValue(), "");
  EXPECT_EQ(ticked(), cameras);
  EXPECT_TRUE(w->IsShown()) << "Escape closed the window";
}

// The window in the language LANGUAGE names: CTest runs this program with LANGUAGE=de, fr and
// es, at scale 1 and 2, and only these tests then (the others read English). The toolkit's
// start-up picks the catalog from the build tree, as the program does.
// The language's code ("de" of "de_DE:en"), or nothing where LANGUAGE names no language with
// a catalog.
std::string runLanguage() {
  const std::string language = env("LANGUAGE").substr(0, 2);
  for (const char* known : {"de", "fr", "es"})
    if (language == known) return language;
  return {};
}

// tesseract's name of the run's language.
std::string ocrLanguage() {
  const std::string language = runLanguage();
  return language == "de" ? "deu" : language == "fr" ? "fra" : "spa";
}

wxString tr(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }

std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

class Language : public testing::Test {
 protected:
  void SetUp() override {
    if (onWayland()) GTEST_SKIP() << "X server only: screenshots with import";
    if (runLanguage().empty()) GTEST_SKIP() << "LANGUAGE names no translated language";
    ASSERT_EQ(WindowLanguage::catalogLanguage(), runLanguage()) << "the window's catalog";
  }
};

// Fails naming each control of `top` whose text does not fit, in the window's `state`.
void expectNothingClippedIn(const wxWindow* top, const std::string& state) {
  for (const std::string& problem : guitest::clippedControls(top))
    ADD_FAILURE() << state << ": " << problem;
}

// What OCR reads of a line of `shot` in the run's language, as words.
std::string readLine(const wxImage& shot, const wxRect& area, const char* mode = "--psm 7") {
  return guitest::words(
      guitest::readText(shot, area, "-l " + ocrLanguage() + " " + std::string(mode)));
}

// The window's texts read back translated from the screen, in the states a lab run passes
// through, and no text cut off in any of them, nor in the login dialog.
TEST_F(Language, TextsReadTranslatedAndNoneIsClipped) {
  ASSERT_NE(tr("Subnet"), "Subnet") << "no " << runLanguage() << " text for \"Subnet\"";
  WindowPtr w = shownWindow();
  const int row = w->rowWithMac(kSelectedMac);
  ASSERT_GE(row, 0);
  w->select(row);
  guitest::runEventLoopFor(300);
  expectNothingClippedIn(w.get(), "a device selected");

  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());
  keepShot(shot, "language-" + runLanguage());
  // A tool's label on the toolbar, and the Subnet row as the lab's /16 fills it.
  const wxRect tool = w->toolBar->GetToolRect(MainWindow::toolRefresh);
  const double scale = w->GetContentScaleFactor();
  const wxPoint toolAt = w->toolBar->ClientToScreen(tool.GetPosition());
  const std::string refresh = readLine(
      shot, wxRect(static_cast<int>(toolAt.x * scale), static_cast<int>(toolAt.y * scale),
                   static_cast<int>(tool.width * scale), static_cast<int>(tool.height * scale)));
  EXPECT_TRUE(contains(refresh, guitest::words(utf8(tr("Refresh"))))) << "read: " << refresh;
  // The row's label in its language, its fields as digits: a lone "0" beside its field's frame
  // reads as "6)" to tesseract's German at scale 2.
  const std::string subnet = readLine(shot, shotRect(w->subnetLabel).Inflate(4));
  EXPECT_EQ(subnet, guitest::words(utf8(tr("Subnet"))));
  const std::string mask = guitest::words(
      guitest::readText(shot, shotRect(w->subnetFields[0], w->subnetFields[3]).Inflate(4),
                        "--psm 7 -c tessedit_char_whitelist=0123456789"));
  EXPECT_EQ(mask, "255 255 0 0");

  // DHCP: its hint in place of the address rows.
  w->methodChoice->SetSelection(0);
  wxCommandEvent dhcp(wxEVT_CHOICE, w->methodChoice->GetId());
  dhcp.SetEventObject(w->methodChoice);
  dhcp.SetInt(0);
  w->methodChoice->ProcessWindowEvent(dhcp);
  guitest::runEventLoopFor(300);
  expectNothingClippedIn(w.get(), "DHCP chosen");

  // The longest status texts, broken into lines beside Apply.
  for (const wxString& status :
       {wxString::Format(tr("Setting ip addresses failed for %d of %d devices"), 9999, 9999),
        wxString::Format(tr("Checking %u addresses..."), 9999u),
        tr("Changing this PC's address..."), tr("Setting all ip addresses failed")}) {
    w->statusText->SetLabel(status);
    guitest::runEventLoopFor(300);
    expectNothingClippedIn(w.get(), "status \"" + utf8(status) + "\"");
  }

  // A run: the selected device to a manual address in the PC's subnet, to its end.
  ASSERT_TRUE(tickSelectedAndGoManual(*w));
  const char* octets[] = {"10", "77", "100", "1"};
  for (std::size_t i = 0; i < 4; ++i) w->startIpFields[i]->SetValue(octets[i]);
  guitest::runEventLoopFor(300);
  ASSERT_TRUE(w->applyButton->IsEnabled());
  w->apply();
  const wxString finished = tr("Setting ip addresses finished");
  ASSERT_TRUE(waitFor(
      [&] { return w->currentRun == nullptr && w->statusText->GetLabel().StartsWith(finished); },
      30000))
      << "the run's end; the status reads \"" << utf8(w->statusText->GetLabel()) << "\"";
  EXPECT_TRUE(w->questions.empty()) << utf8(w->questions.front());
  guitest::runEventLoopFor(500);
  expectNothingClippedIn(w.get(), "the run finished");
  shot = guitest::screenshot();
  keepShot(shot, "language-run-" + runLanguage());
  const std::string status = readLine(shot, shotRect(w->statusText), "--psm 6");
  EXPECT_EQ(status, guitest::words(utf8(w->statusText->GetLabel())))
      << "shown as: " << utf8(w->statusText->shownLabel());

  // The dialog a refused login opens, with every control it can show.
  auto* dialog =
      new DeviceLoginDialog(w.get(), {{L"Reception", lanvo::MacAddress::fromText(kSelectedMac)}},
                            wxS("admin"), true, true);
  dialog->Show();
  guitest::runEventLoopFor(300);
  expectNothingClippedIn(dialog, "the login dialog");
  dialog->Destroy();
}

#ifdef GDK_WINDOWING_WAYLAND
TEST(Wayland, WindowStartsNativelyAndListsTheDevices) {
  if (!onWayland()) GTEST_SKIP() << "under Weston only";
  ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) << "not a Wayland client";
  WindowPtr w = shownWindow();
  ASSERT_TRUE(w->IsShownOnScreen());
  const int row = w->rowWithMac(kSelectedMac);
  ASSERT_GE(row, 0);
  w->select(row);
  guitest::runEventLoopFor(500);
  EXPECT_EQ(w->macValue->GetLabel(), kSelectedMac);

  // The compositor's own screenshot of the output.
  wxString folder = wxFileName::CreateTempFileName(wxS("lanvo-weston"));
  wxRemoveFile(folder);
  wxMkdir(folder);
  const std::string command = "cd '" + folder.ToStdString() + "' && weston-screenshooter";
  ASSERT_EQ(std::system(command.c_str()), 0);
  wxArrayString files;
  wxDir::GetAllFiles(folder, &files, wxS("*.png"));
  ASSERT_EQ(files.size(), 1u);
  wxImage shot(files[0], wxBITMAP_TYPE_PNG);
  const std::string dir = folder.ToStdString();
  std::system(("rm -rf '" + dir + "'").c_str());
  ASSERT_TRUE(shot.IsOk());
  const std::string text =
      guitest::words(guitest::readText(shot, wxRect(0, 0, shot.GetWidth(), shot.GetHeight())));
  for (const char* name : {"Reception", "Server room", "Car park", "Network Settings", "Details"})
    EXPECT_TRUE(contains(text, name)) << name << " not read in: " << text;

  // Modal dialogs are not run here: this compositor has no input seat, and the toolkit's
  // ShowModal ungrabs the seat's pointer unconditionally, which crashes without a seat. They
  // run under a Weston with a seat (WaylandSeat below).
}
#endif

#ifdef GDK_WINDOWING_WAYLAND
// A shell command's standard output.
// Bounded: a screenshot or a key that hangs on a busy X server must not hang the test.
std::string sh(const std::string& command) {
  std::string quoted = "'";
  for (char c : command) quoted += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
  quoted += "'";
  const std::string bounded =
      "timeout -k 5 " + std::to_string(lanvo::test::scaledMs(60000) / 1000) + " sh -c " + quoted;
  std::string out;
  if (FILE* p = ::popen(bounded.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    ::pclose(p);
  }
  return out;
}

// A word tesseract reads on the seat's screen, with its box in the screen's pixels.
struct ScreenWord {
  std::string text;
  wxRect box;
};

// Weston's output as the seat's X server shows it, read word by word.
std::vector<ScreenWord> seatScreenWords() {
  char folder[] = "/tmp/lanvo-seat-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return {};
  const std::string dir = folder;
  const std::string tsv =
      sh("DISPLAY='" + env("LANVO_SEAT_DISPLAY") + "' import -window root '" + dir +
         "/shot.png' && convert '" + dir + "/shot.png' -colorspace Gray -resize 200% '" + dir +
         "/big.png' && tesseract '" + dir + "/big.png' stdout tsv 2>/dev/null");
  const std::string shots = env("LANVO_GUI_SHOTS");
  if (!shots.empty()) sh("cp '" + dir + "/shot.png' '" + shots + "/wayland-seat.png'");
  sh("rm -rf '" + dir + "'");
  std::vector<ScreenWord> words;
  std::istringstream lines(tsv);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::array<std::string, 12> f;
    for (std::string& field : f) std::getline(fields, field, '\t');
    if (f[0] != "5" || f[11].empty()) continue;  // level 5: a word
    words.push_back({f[11], wxRect(std::stoi(f[6]) / 2, std::stoi(f[7]) / 2, std::stoi(f[8]) / 2,
                                   std::stoi(f[9]) / 2)});
  }
  return words;
}

// Answers the next dialog that shows `sign` as a person would, from outside the program, with
// the seat's pointer or keyboard: `act` gets the words on screen and returns the xdotool
// arguments to use, or nothing while what it needs is not on screen yet. The dialog runs
// inside the program's own (nested) event loop meanwhile. As a person would, it acts again
// when the dialog is still there a while after its input (a click that reached the dialog
// before the dialog took input), and it gives up at its deadline, saying what the screen
// showed last.
class SeatAnswer {
 public:
  using Act = std::function<std::string(const std::vector<ScreenWord>&)>;
  // `closed` counts the dialogs the program saw return.
  SeatAnswer(std::string sign, const std::atomic<int>& closed, Act act)
      : sign_(std::move(sign)),
        act_(std::move(act)),
        closed_(closed),
        closedBefore_(closed.load()),
        thread_([this] { run(); }) {}
  ~SeatAnswer() { answered(); }
  // Whether it answered (the dialog returned after its input); it gives up here if it has not
  // yet.
  bool answered() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return inputs_ > 0 && closed_.load() != closedBefore_;
  }
  // What it did and what the screen showed last: for a failure's message.
  std::string story() {
    answered();
    return story_;
  }

 private:
  void run() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + lanvo::test::scaled(std::chrono::seconds(40));
    const auto settle = lanvo::test::scaled(std::chrono::milliseconds(1500));
    Clock::time_point lastInput{};
    std::string seen;
    int reads = 0;
    std::chrono::milliseconds slowest{0};
    while (!stop_ && Clock::now() < deadline) {
      const auto before = Clock::now();
      const std::vector<ScreenWord> words = seatScreenWords();
      ++reads;
      slowest = std::max(
          slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before));
      seen.clear();
      for (const ScreenWord& w : words) seen += w.text + " ";
      if (closed_.load() != closedBefore_) break;
      const bool shown = std::any_of(words.begin(), words.end(),
                                     [&](const ScreenWord& w) { return w.text == sign_; });
      if (!shown) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      if (inputs_ > 0 && Clock::now() - lastInput < settle) continue;
      const std::string args = act_(words);
      if (args.empty()) continue;
      pointer_ = "xdotool " + args + ": " +
                 sh("DISPLAY='" + env("LANVO_SEAT_DISPLAY") + "' xdotool " + args +
                    " getmouselocation 2>&1");
      lastInput = Clock::now();
      ++inputs_;
    }
    // The compositor's log (its own, in this namespace's /tmp) tells what it made of the input.
    const std::string compositor = sh("tail -n 15 /tmp/weston.log 2>&1");
    story_ = "the compositor's log ends: " + compositor + "\n" + std::to_string(inputs_) +
             " input(s) after " + std::to_string(reads) + " screen read(s), the slowest " +
             std::to_string(slowest.count()) + " ms; the pointer after the last: " + pointer_ +
             "; the screen showed last: " + seen;
  }

  std::string sign_;
  Act act_;
  std::atomic<bool> stop_{false};
  int inputs_ = 0;  // written by the thread, read once it has ended
  const std::atomic<int>& closed_;
  const int closedBefore_;
  std::string story_;  // written by the thread before it ends
  std::string pointer_;
  std::thread thread_;
};

// xdotool's arguments that click the middle of the button `word` of the dialog that shows
// `sign`: the nearest box of `word` below the sign (the buttons lie under the message; a
// "No" elsewhere on screen is not the dialog's). None while there is no such box.
std::string clickOn(const std::vector<ScreenWord>& words, const std::string& word,
                    const std::string& sign) {
  const auto signBox =
      std::find_if(words.begin(), words.end(), [&](const ScreenWord& w) { return w.text == sign; });
  if (signBox == words.end()) return {};
  const ScreenWord* best = nullptr;
  long bestDistance = 0;
  // The dialog's buttons sit a few lines under its message and within its width: a word
  // further off is something else on screen (seen: a stray "No" read far below the dialog,
  // clicked again and again).
  const long reachDown = 12L * signBox->box.height, reachAside = 40L * signBox->box.height;
  for (const ScreenWord& w : words) {
    if (w.text != word || w.box.y <= signBox->box.y) continue;
    const long dx = w.box.x - signBox->box.x, dy = w.box.y - signBox->box.y;
    if (dy > reachDown || dx > reachAside || -dx > reachAside) continue;
    if (best == nullptr || dx * dx + dy * dy < bestDistance) {
      best = &w;
      bestDistance = dx * dx + dy * dy;
    }
  }
  if (best == nullptr) return {};
  // `mousemove --sync` waits for the pointer to move, forever where it already rests there (an
  // earlier test may have left it on the spot): a step beside the spot comes first. After the
  // click the pointer leaves, so that a button it would hover is read as it is drawn at rest.
  const wxPoint middle(best->box.x + best->box.width / 2, best->box.y + best->box.height / 2);
  return "mousemove " + std::to_string(middle.x + 1) + " " + std::to_string(middle.y + 1) +
         " mousemove --sync " + std::to_string(middle.x) + " " + std::to_string(middle.y) +
         " getmouselocation click 1 mousemove 1 1";
}

// Under a Weston with a seat: Apply's question about the gateway is the toolkit's own modal
// dialog. Answered No with the pointer, nothing reaches the device; asked again and answered
// with the keyboard, the device hears its new address.
TEST(WaylandSeat, ApplysQuestionIsAnsweredWithThePointerAndTheKeyboard) {
  if (!withSeat()) GTEST_SKIP() << "under Weston with a seat only";
  ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) << "not a Wayland client";
  WindowPtr w = shownWindow();
  w->realDialogs = true;
  // A manual plan whose gateway lies outside the devices' subnet: Apply asks first.
  ASSERT_TRUE(tickSelectedAndGoManual(*w));
  const int row = w->rowWithMac(kSelectedMac);
  auto setRow = [](const std::array<wxTextCtrl*, 4>& fields, const char* dotted) {
    wxArrayString octets = wxSplit(dotted, '.');
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->SetValue(octets[i]);
  };
  setRow(w->startIpFields, "10.77.100.1");
  setRow(w->subnetFields, "255.255.0.0");
  setRow(w->gatewayFields, "10.78.0.254");
  setRow(w->dnsServerFields, "10.77.0.53");
  guitest::runEventLoopFor(300);
  auto apply = [&] {
    ASSERT_TRUE(w->applyButton->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, w->applyButton->GetId());
    click.SetEventObject(w->applyButton);
    w->applyButton->ProcessWindowEvent(click);
  };
  const std::string mac = w->devicesModel->getEntry(static_cast<unsigned int>(row))->mac.toString();

  // The question runs in a modal loop that only an answer ends: each Apply is bounded, and
  // the dialog is closed (failing the test) if the seat has not answered it by then.
  std::string seat;  // what the seat did, for a failure's message
  {
    SeatAnswer no("gateway", w->dialogsReturned, [](const std::vector<ScreenWord>& words) {
      return clickOn(words, "No", "gateway");
    });
    {
      // Apply asks once its address check, on another thread, has ended: the answer is
      // awaited within the same bound.
      guitest::ModalDeadline bound(45000, "the question about the gateway answered No by a click");
      apply();
      ASSERT_TRUE(waitFor([&] { return w->answers.size() == 1; }, 45000))
          << "no answer; the seat: " << no.story();
    }
    EXPECT_TRUE(no.answered()) << "closed, but not by the pointer: " << no.story();
    seat = no.story();
  }
  ASSERT_EQ(w->questions.size(), 1u);
  EXPECT_TRUE(w->questions[0].Contains("gateway")) << w->questions[0];
  EXPECT_EQ(w->answers[0], wxNO) << "the seat: " << seat;
  guitest::runEventLoopFor(1000);
  EXPECT_EQ(w->currentRun, nullptr);
  EXPECT_TRUE(guitest::simEvents("set-address", mac).empty()) << "sent after No";

  {
    SeatAnswer yes("gateway", w->dialogsReturned,
                   [](const std::vector<ScreenWord>&) { return std::string("key Return"); });
    {
      guitest::ModalDeadline bound(45000, "the question about the gateway answered by Return");
      apply();
      ASSERT_TRUE(waitFor([&] { return w->answers.size() == 2; }, 45000))
          << "no answer; the seat: " << yes.story();
    }
    EXPECT_TRUE(yes.answered()) << "closed, but not by the keyboard: " << yes.story();
  }
  EXPECT_EQ(w->answers[1], wxYES);
  EXPECT_TRUE(waitFor([&] { return !guitest::simEvents("set-address", mac).empty(); }, 8000));
}
#endif

}  // namespace
