// The main window as the program builds it: controls and their initial states, the octet
// validators, the own-PC list by privilege, the scan cycle's timing, and what it looks like.
#include <cstring>
#include <memory>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/valnum.h>

#include "source/src/BusyIndicator.h"
#include "source/src/DeviceLoginDialog.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/LanvoToolBarArt.h"
#include "source/src/ResourceImages.h"
#include "source/src/ThemeColours.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/WindowProbe.h"

namespace {

// The window counting scans and scan-timer firings.
class TestWindow : public WindowProbe {
 public:
  TestWindow(bool privileged, int* scans)
      : WindowProbe(nullptr,
                    Services{[privileged] { return privileged; }, [scans](bool) { ++*scans; }}) {}

  int scanTimerFired = 0;

 protected:
  void onScanTimer(wxTimerEvent& event) override {
    ++scanTimerFired;
    LanvoMainWindow::onScanTimer(event);
  }
};

using guitest::WindowCloser;
using WindowPtr = std::unique_ptr<TestWindow, WindowCloser>;

WindowPtr makeWindow(bool privileged, int* scans) {
  return WindowPtr(new TestWindow(privileged, scans));
}

// A 2x image drawn in its own pixels has edges inside some 2x2 blocks; the 1x image
// enlarged has none.
int unevenBlocks(const wxImage& image) {
  int uneven = 0;
  for (int y = 0; y + 1 < image.GetHeight(); y += 2) {
    for (int x = 0; x + 1 < image.GetWidth(); x += 2) {
      const unsigned char r = image.GetRed(x, y);
      if (image.GetRed(x + 1, y) != r || image.GetRed(x, y + 1) != r ||
          image.GetRed(x + 1, y + 1) != r)
        ++uneven;
    }
  }
  return uneven;
}

// Sends a typed character through the field's event handling (validator included) and
// tells whether the field would take it.
bool fieldAccepts(wxTextCtrl* field, const wxString& before, wxChar c) {
  field->ChangeValue(before);
  field->SetInsertionPointEnd();
  wxKeyEvent key(wxEVT_CHAR);
  key.m_keyCode = c;
  key.m_uniChar = c;
  key.SetEventObject(field);
  field->ProcessWindowEvent(key);
  return key.GetSkipped();
}

TEST(MainWindow, ControlsStartInTheirInitialStates) {
  int scans = 0;
  WindowPtr w = makeWindow(true, &scans);

  EXPECT_EQ(w->GetTitle(), "Lanvo");
  EXPECT_EQ(w->GetSize(), wxSize(1000, 550));
  EXPECT_EQ(w->GetMinSize(), wxSize(800, 500));
  EXPECT_EQ(w->GetBackgroundColour(), *wxWHITE);

  EXPECT_FALSE(w->applyButton->IsEnabled());
  EXPECT_EQ(w->applyButton->GetLabel(), "Apply Configuration");
  for (wxTextCtrl* field : w->endIpFields) {
    EXPECT_FALSE(field->IsEnabled());
    EXPECT_FALSE(field->IsEditable());
  }
  EXPECT_FALSE(w->hintText->IsShown());
  EXPECT_TRUE(w->hintText->HasFlag(wxALIGN_CENTRE_HORIZONTAL));
  EXPECT_TRUE(w->hintText->GetLabel().Contains("\n")) << "wrapped at 200 pixels";
  ASSERT_EQ(w->methodChoice->GetCount(), 2u);
  EXPECT_EQ(w->methodChoice->GetString(0), "DHCP");
  EXPECT_EQ(w->methodChoice->GetString(1), "Manual");
  EXPECT_EQ(w->methodChoice->GetSelection(), 1);
  EXPECT_FALSE(w->errorImage->IsShown());
  EXPECT_FALSE(w->busyAnimation->IsPlaying());
  EXPECT_EQ(w->busyAnimation->inactiveBitmap().GetDefaultSize(), wxSize(24, 24));
  EXPECT_EQ(w->hyperlink->GetURL(), MainWindow::makerWebAddress);
  EXPECT_EQ(w->logo->GetBitmap().GetSize(), wxSize(142, 32));

  // The toolbar: its art, its tools in order with their labels and icons.
  EXPECT_NE(dynamic_cast<LanvoToolBarArt*>(w->toolBar->GetArtProvider()), nullptr);
  const struct {
    int id;
    const char* label;
    wxSize icon;
  } tools[] = {{1000, "Print", {20, 20}},
               {1001, "Export", {20, 20}},
               {1002, "Refresh", {20, 20}},
               {1003, "Help", {20, 20}},
               {1004, "", {16, 16}}};
  for (const auto& tool : tools) {
    wxAuiToolBarItem* item = w->toolBar->FindTool(tool.id);
    ASSERT_NE(item, nullptr) << tool.id;
    EXPECT_EQ(item->GetLabel(), tool.label);
    EXPECT_EQ(item->GetBitmapBundle().GetDefaultSize(), tool.icon) << tool.id;
  }
  EXPECT_EQ(w->filterLabel->GetLabel(), "Filter");
  EXPECT_EQ(w->filterLabel->GetBackgroundStyle(), wxBG_STYLE_PAINT);
  EXPECT_EQ(w->filterComboBox->GetMinSize().x, 250);

  // Check-box images of the native size, each with a mask, at 1x and at 2x (twice the pixels,
  // drawn afresh: not the 1x image enlarged).
  const wxSize native = w->checkBoxImages[0].GetDefaultSize();
  for (const wxBitmapBundle& bundle : w->checkBoxImages) {
    ASSERT_TRUE(bundle.IsOk());
    EXPECT_EQ(bundle.GetDefaultSize(), native);
    const wxBitmap one = bundle.GetBitmap(native);
    const wxBitmap two = bundle.GetBitmap(native * 2);
    ASSERT_TRUE(one.IsOk());
    ASSERT_TRUE(two.IsOk());
    EXPECT_NE(one.GetMask(), nullptr);
    EXPECT_NE(two.GetMask(), nullptr);
    EXPECT_EQ(two.GetSize(), native * 2);
    EXPECT_GT(unevenBlocks(two.ConvertToImage()), 0) << "the 2x image is the 1x one doubled";
  }
  EXPECT_EQ(w->GetIcons().GetIconCount(), 4u);
}

// The toolbar is drawn by hand and a screen reader sees nothing in it: every tool is also a
// menu item of the same command, and the ONVIF setting reads the same in both.
TEST(MainWindow, MenuBarOffersEveryToolAndKeepsTheOnvifSettingInStep) {
  int scans = 0;
  WindowPtr w = makeWindow(true, &scans);
  wxMenuBar* bar = w->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  int tools = 0;
  for (int i = 0; i < static_cast<int>(w->toolBar->GetToolCount()); ++i) {
    const wxAuiToolBarItem* tool = w->toolBar->FindToolByIndex(i);
    if (tool->GetKind() != wxITEM_NORMAL && tool->GetKind() != wxITEM_CHECK) continue;
    ++tools;
    // The Site tool opens the menu of the three site commands, which the menu bar has too.
    if (tool->GetId() == MainWindow::toolSite) continue;
    const wxMenuItem* item = bar->FindItem(tool->GetId());
    ASSERT_NE(item, nullptr) << "tool " << tool->GetId() << " \"" << tool->GetLabel() << "\"";
    if (!tool->GetLabel().empty()) EXPECT_EQ(item->GetItemLabelText(), tool->GetLabel());
  }
  EXPECT_EQ(tools, 7);
  EXPECT_EQ(bar->FindItem(MainWindow::toolClearFilter)->GetItemLabelText(), "Clear filter");
  for (int id : {+MainWindow::toolImportPlan, +MainWindow::toolExportReport,
                 +MainWindow::toolCompareSite, MainWindow::commandFocusFilter})
    EXPECT_NE(bar->FindItem(id), nullptr) << id;
  // The keys are the accelerator table's alone: a menu's key would run a command twice.
  for (int id : {+MainWindow::toolPrint, +MainWindow::toolImportPlan, +MainWindow::toolRefresh})
    EXPECT_FALSE(bar->FindItem(id)->GetItemLabel().Contains("\t")) << id;

  EXPECT_TRUE(bar->IsChecked(MainWindow::toolOnvif));
  for (const bool on : {false, true, false}) {
    wxCommandEvent click(wxEVT_MENU, MainWindow::toolOnvif);
    click.SetInt(on ? 1 : 0);
    w->ProcessWindowEvent(click);
    EXPECT_EQ(w->toolBar->GetToolToggled(MainWindow::toolOnvif), on);
    EXPECT_EQ(bar->IsChecked(MainWindow::toolOnvif), on);
  }
}

TEST(MainWindow, CannotBeMadeSmallerThan800By500) {
  int scans = 0;
  WindowPtr w = makeWindow(true, &scans);
  w->Show();
  w->SetSize(400, 300);
  guitest::runEventLoopFor(200);
  EXPECT_GE(w->GetSize().x, 800);
  EXPECT_GE(w->GetSize().y, 500);
}

TEST(MainWindow, OctetValidatorsRefuseNonDigitsAndValuesAbove255) {
  int scans = 0;
  WindowPtr w = makeWindow(true, &scans);
  for (const auto* row : {&w->startIpFields, &w->subnetFields, &w->gatewayFields}) {
    for (wxTextCtrl* field : *row) {
      ASSERT_NE(dynamic_cast<wxIntegerValidator<unsigned int>*>(field->GetValidator()), nullptr);
      EXPECT_TRUE(fieldAccepts(field, "", '1'));
      EXPECT_TRUE(fieldAccepts(field, "25", '5'));   // 255
      EXPECT_FALSE(fieldAccepts(field, "25", '6'));  // 256
      EXPECT_FALSE(fieldAccepts(field, "", 'a'));
      EXPECT_FALSE(fieldAccepts(field, "1", '.'));
      EXPECT_FALSE(fieldAccepts(field, "", '-'));
    }
  }
  // The DNS Server fields take any character, up to three of them.
  for (wxTextCtrl* field : w->dnsServerFields) {
    EXPECT_EQ(field->GetValidator(), nullptr);
    EXPECT_TRUE(fieldAccepts(field, "99", 'x'));
    EXPECT_TRUE(fieldAccepts(field, "", '9'));
  }
}

TEST(MainWindow, OwnPcListExistsOnlyForAPrivilegedProcess) {
  int scans = 0;
  WindowPtr privileged = makeWindow(true, &scans);
  ASSERT_NE(privileged->ownPcView, nullptr);
  EXPECT_TRUE(privileged->ownPcView->HasFlag(wxDV_NO_HEADER));

  WindowPtr plain = makeWindow(false, &scans);
  EXPECT_EQ(plain->ownPcView, nullptr);
  int dataViews = 0;
  for (wxWindow* child : plain->deviceListView->GetParent()->GetChildren())
    if (dynamic_cast<wxDataViewCtrl*>(child) != nullptr) ++dataViews;
  EXPECT_EQ(dataViews, 1);

  // Without the own-PC list the device list takes the left column's height alone.
  privileged->Show();
  plain->Show();
  guitest::runEventLoopFor(300);
  EXPECT_GT(plain->deviceListView->GetSize().y, privileged->deviceListView->GetSize().y);
}

TEST(MainWindow, RefreshDuringAPendingScanStartsNoSecondScan) {
  int scans = 0;
  WindowPtr w = makeWindow(false, &scans);
  // Construction starts the first scan.
  EXPECT_EQ(scans, 1);
  EXPECT_TRUE(w->scanTimer.IsRunning());
  EXPECT_EQ(w->deviceList.size(), 0u);

  wxCommandEvent refresh(wxEVT_MENU, MainWindow::toolRefresh);
  w->ProcessWindowEvent(refresh);
  w->ProcessWindowEvent(refresh);
  EXPECT_EQ(scans, 1);

  guitest::runEventLoopFor(2500);
  EXPECT_EQ(w->scanTimerFired, 0) << "the results are read 3000 ms after the scan started";
  guitest::runEventLoopFor(1000);
  EXPECT_EQ(w->scanTimerFired, 1);
  EXPECT_FALSE(w->scanTimer.IsRunning()) << "the scan timer does not restart itself";

  w->ProcessWindowEvent(refresh);
  EXPECT_EQ(scans, 2);
  EXPECT_TRUE(w->scanTimer.IsRunning());
}

TEST(MainWindow, ScreenshotShowsTheToolbarGradientAndTheFilterLabelWithoutABox) {
  int scans = 0;
  WindowPtr w = makeWindow(true, &scans);
  w->Show();
  w->Raise();
  guitest::runEventLoopFor(1500);

  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());

  // Not blank: the screen holds the window's many colours.
  wxRect frame = w->GetScreenRect();
  ASSERT_TRUE(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()).Contains(frame));
  std::set<unsigned long> colours;
  for (int y = frame.y; y < frame.GetBottom(); y += 3)
    for (int x = frame.x; x < frame.GetRight(); x += 3)
      colours.insert(shot.GetRed(x, y) << 16 | shot.GetGreen(x, y) << 8 | shot.GetBlue(x, y));
  EXPECT_GT(colours.size(), 50u);

  // The toolbar is drawn on its gradient: top colour at the top, bottom colour at the bottom.
  wxRect bar = w->toolBar->GetScreenRect();
  int x = bar.GetRight() - 3;  // right of the last tool, where only the background shows
  wxColour top(shot.GetRed(x, bar.y), shot.GetGreen(x, bar.y), shot.GetBlue(x, bar.y));
  int by = bar.GetBottom();
  wxColour bottom(shot.GetRed(x, by), shot.GetGreen(x, by), shot.GetBlue(x, by));
  EXPECT_LE(guitest::colourDistance(top, LanvoToolBarArt::gradientTop), 8);
  EXPECT_LE(guitest::colourDistance(bottom, LanvoToolBarArt::gradientBottom), 8);

  // Tool icons and labels are white: the Print tool's area holds white pixels.
  wxRect print = w->toolBar->GetToolRect(MainWindow::toolPrint);
  print.Offset(bar.GetPosition());
  int white = 0;
  for (int y = print.y; y < print.GetBottom(); ++y)
    for (int px = print.x; px < print.GetRight(); ++px)
      if (guitest::colourDistance(
              wxColour(shot.GetRed(px, y), shot.GetGreen(px, y), shot.GetBlue(px, y)), *wxWHITE) <
          10)
        ++white;
  EXPECT_GT(white, 40);

  // The Filter label has no box: its corners show the gradient, not a colour of its own.
  wxRect label = w->filterLabel->GetScreenRect();
  for (wxPoint corner : {label.GetTopLeft(), label.GetBottomLeft(), label.GetTopRight()}) {
    wxColour seen(shot.GetRed(corner.x, corner.y), shot.GetGreen(corner.x, corner.y),
                  shot.GetBlue(corner.x, corner.y));
    wxColour gradientHere(shot.GetRed(x, corner.y), shot.GetGreen(x, corner.y),
                          shot.GetBlue(x, corner.y));
    EXPECT_LE(guitest::colourDistance(seen, gradientHere), 8)
        << "at " << corner.x << "," << corner.y;
  }
}

// The device type icons are dark artwork; on a dark list their light rim must carry the shape,
// on a white one their body. Counted: the share of an icon's opaque pixels, laid over the list,
// that stand out from it at 3:1 or more.
// The login dialog offers "Forget saved login" only where a login is kept; it ends the
// dialog with wxID_DELETE, which makes the window forget those devices' logins.
TEST(LoginDialog, ForgetSavedLoginOnlyWhereOneIsKept) {
  const std::vector<DeviceLoginDialog::Device> devices{
      {L"Server room", lanvo::MacAddress::fromText("02-4c-56-00-08-01")}};
  {
    DeviceLoginDialog plain(nullptr, devices, "installer", true, false);
    EXPECT_EQ(plain.FindWindow(wxID_DELETE), nullptr);
  }
  DeviceLoginDialog dialog(nullptr, devices, "installer", true, true);
  auto* forget = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_DELETE));
  ASSERT_NE(forget, nullptr);
  EXPECT_EQ(forget->GetLabelText(), "Forget saved login");
  EXPECT_GE(forget->GetSize().x, forget->GetBestSize().x) << "the label fits";
  dialog.CallAfter([&] {
    guitest::runEventLoopFor(300);  // drawn
    if (const char* dir = std::getenv("LANVO_GUI_SHOTS")) {
      wxImage shot = guitest::screenshot();
      if (shot.IsOk()) shot.SaveFile(wxString(dir) + "/login-dialog-forget.png", wxBITMAP_TYPE_PNG);
    }
    wxCommandEvent click(wxEVT_BUTTON, wxID_DELETE);
    click.SetEventObject(forget);
    forget->ProcessWindowEvent(click);
  });
  EXPECT_EQ(dialog.ShowModal(), wxID_DELETE);
}

TEST(MainWindow, TypeIconsStandOutOnLightAndDarkLists) {
  const wxColour lists[] = {*wxWHITE, wxColour(0x2d, 0x2d, 0x2d)};  // Adwaita, Adwaita dark
  for (int deviceClass : {1, 2, 4, 4096, 4097}) {
    const wxBitmapBundle icons = ResourceImages::typeIcon(deviceClass);
    ASSERT_TRUE(icons.IsOk()) << deviceClass;
    for (int scale : {1, 2}) {
      const wxImage icon = icons.GetBitmap(icons.GetDefaultSize() * scale).ConvertToImage();
      ASSERT_TRUE(icon.HasAlpha()) << deviceClass;
      for (const wxColour& list : lists) {
        int opaque = 0;
        int standing = 0;
        for (int y = 0; y < icon.GetHeight(); ++y) {
          for (int x = 0; x < icon.GetWidth(); ++x) {
            const double a = icon.GetAlpha(x, y) / 255.0;
            if (a < 0.5) continue;
            auto over = [a](unsigned char fg, unsigned char bg) {
              return static_cast<unsigned char>(fg * a + bg * (1 - a) + 0.5);
            };
            const wxColour seen(over(icon.GetRed(x, y), list.Red()),
                                over(icon.GetGreen(x, y), list.Green()),
                                over(icon.GetBlue(x, y), list.Blue()));
            ++opaque;
            if (ThemeColours::contrast(seen, list) >= 3.0) ++standing;
          }
        }
        ASSERT_GT(opaque, 0);
        EXPECT_GE(standing * 100 / opaque, 30)
            << "class " << deviceClass << " at " << scale << "x on "
            << list.GetAsString(wxC2S_HTML_SYNTAX) << ": " << standing << " of " << opaque
            << " pixels stand out";
      }
    }
  }
}

// The busy dots: frames that run while playing and stop on the result image, drawn afresh at
// a display's scale rather than enlarged, and kept legible on a dark list.
TEST(BusyIndicator, RunsWhilePlayingStopsOnItsImageAndDrawsSharpAtEveryScale) {
  std::unique_ptr<wxFrame, WindowCloser> frame(new wxFrame(nullptr, wxID_ANY, "busy"));
  auto* busy = new BusyIndicator(frame.get(), wxID_ANY, wxSize(25, 25), "busy");
  busy->SetInactiveBitmap(ResourceImages::bundle(ResourceImage::Error));
  frame->Show();
  EXPECT_FALSE(busy->IsPlaying());
  busy->Play();
  EXPECT_TRUE(busy->IsPlaying());
  EXPECT_TRUE(guitest::waitFor([&] { return busy->frame() >= 2; }, 2000)) << "the dots stand still";
  busy->Stop();
  EXPECT_FALSE(busy->IsPlaying());
  EXPECT_EQ(busy->frame(), 0);
  EXPECT_EQ(busy->inactiveBitmap().GetDefaultSize(), wxSize(24, 24));

  const wxColour dots = BusyIndicator::kDotColour;
  const wxImage one = BusyIndicator::renderFrame(24, 1, 0, dots, *wxWHITE);
  const wxImage two = BusyIndicator::renderFrame(24, 2, 0, dots, *wxWHITE);
  ASSERT_EQ(one.GetSize(), wxSize(24, 24));
  ASSERT_EQ(two.GetSize(), wxSize(48, 48));
  EXPECT_GT(unevenBlocks(two), 0) << "the 2x frame is the 1x one doubled";
  // Twelve dots, the newest largest: more of the colour near it (top, frame 0) than at the
  // bottom, and the next frame is another picture.
  auto coloured = [&](const wxImage& image, const wxRect& area) {
    int n = 0;
    for (int y = area.y; y < area.GetBottom(); ++y)
      for (int x = area.x; x < area.GetRight(); ++x)
        n +=
            guitest::colourDistance(
                wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)), dots) < 60;
    return n;
  };
  EXPECT_GT(coloured(two, {16, 0, 16, 16}), coloured(two, {16, 32, 16, 16}));
  EXPECT_GT(coloured(two, {16, 32, 16, 16}), 0) << "the oldest dots are gone";
  const wxImage next = BusyIndicator::renderFrame(24, 2, 1, dots, *wxWHITE);
  EXPECT_NE(0, std::memcmp(next.GetData(), two.GetData(), 48 * 48 * 3));

  // On a dark list the dots are lightened until they read.
  const wxColour dark(0x2d, 0x2d, 0x2d);
  EXPECT_GE(ThemeColours::contrast(ThemeColours::legibleOn(dots, dark), dark),
            ThemeColours::legibleContrast);
  busy->SetBackgroundColour(dark);
  EXPECT_GE(ThemeColours::contrast(busy->shownDotColour(), dark), ThemeColours::legibleContrast);
}

}  // namespace
