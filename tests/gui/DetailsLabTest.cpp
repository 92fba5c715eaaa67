// The details area against simulated devices (panel-lab.sh static): values of the selected
// row, the snapshot fetched by MAC address (requests counted in zebsim's log), Blink LED, and
// the window closing while a snapshot request is outstanding.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/mstream.h>

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/runtime/System.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/config/ConfigJobManager.h"
#include "source/src/devices/VersionText.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/SimLog.h"
#include "tests/gui/WindowProbe.h"

namespace {

class DetailsWindow : public WindowProbe {
 public:
  DetailsWindow() : WindowProbe(nullptr, privilegedServices()) {}

  // As the list view reports a click on row `row` (or on no row).
  void select(int row) {
    wxDataViewItem item = row < 0 ? wxDataViewItem() : devicesModel->GetItem(row);
    if (item.IsOk()) deviceListView->Select(item);
    else deviceListView->UnselectAll();
    wxDataViewEvent changed(wxEVT_DATAVIEW_SELECTION_CHANGED, deviceListView, item);
    deviceListView->ProcessWindowEvent(changed);
  }
  void blink() {
    wxCommandEvent click(wxEVT_BUTTON, blinkLedButton->GetId());
    click.SetEventObject(blinkLedButton);
    blinkLedButton->ProcessWindowEvent(click);
  }
};

using guitest::waitFor;
using guitest::WindowCloser;
using WindowPtr = std::unique_ptr<DetailsWindow, WindowCloser>;

WindowPtr scannedWindow() {
  WindowPtr w(new DetailsWindow);
  EXPECT_TRUE(waitFor([&] { return w->devicesModel->GetCount() >= 12; }, 5000));
  return w;
}

int rowNamed(const DetailsWindow& w, const std::wstring& name) {
  for (unsigned row = 0; row < w.devicesModel->GetCount(); ++row)
    if (w.devicesModel->entryForItem(w.devicesModel->GetItem(row)).name == name) return int(row);
  ADD_FAILURE() << "no row named " << wxString(name);
  return -1;
}

std::size_t snapshotRequests(const std::string& mac) {
  std::size_t n = 0;
  for (const nlohmann::json& event : guitest::simEvents("mac-request", mac))
    if (event.value("command", "") == "0x099e0c30") ++n;
  return n;
}

bool showsSnapshot(const DetailsWindow& w) { return w.snapshotImage->GetBitmap().IsOk(); }

// The control is resized to the picture where the toolkit allows; GTK keeps a control at its
// minimum size (165 x 135), so the picture then sits at the control's top left as it would in
// a control of its own size.
void expectControlHolds(const DetailsWindow& w, wxSize picture) {
  wxSize control = w.snapshotImage->GetSize();
  EXPECT_EQ(control, wxSize(std::max(picture.x, 165), std::max(picture.y, 135)));
}

void expectEmpty(const DetailsWindow& w) {
  EXPECT_FALSE(w.hyperlink->IsShown());
  EXPECT_FALSE(showsSnapshot(w));
  EXPECT_EQ(w.titleLabel->GetLabel(), "");
  EXPECT_EQ(w.ipValue->GetLabel(), "");
  EXPECT_EQ(w.macValue->GetLabel(), "");
  EXPECT_EQ(w.versionValue->GetLabel(), "");
}

// A JPEG of the given size, as a device's reply payload: 12 bytes, then the picture.
std::vector<unsigned char> snapshotReply(int width, int height) {
  wxImage picture(width, height);
  picture.SetRGB(wxRect(0, 0, width, height), 30, 120, 200);
  wxMemoryOutputStream out;
  EXPECT_TRUE(picture.SaveFile(out, wxBITMAP_TYPE_JPEG));
  std::vector<unsigned char> bytes(12, 0xEE);
  std::size_t start = bytes.size();
  bytes.resize(start + out.GetSize());
  out.CopyTo(bytes.data() + start, out.GetSize());
  return bytes;
}

void deliver(DetailsWindow& w, const std::vector<unsigned char>& payload) {
  zebplus::ZebHeader header(0x099E0C30, 1);
  zebplus::ZebInputStream in(payload.data(), static_cast<int>(payload.size()));
  DetailsPanel::snapshotReplyCallback(
      w.snapshotTicketFor(lanvo::MacAddress::fromText("02:4c:56:00:01:99")), header, in);
  guitest::runEventLoopFor(200);
}

class Terminator : public testing::Environment {
 public:
  void TearDown() override { zebplus::System::terminate(); }
};
const testing::Environment* const terminator = testing::AddGlobalTestEnvironment(new Terminator);

TEST(DetailsLab, SelectionShowsTheDeviceAndFetchesItsSnapshotOnce) {
  WindowPtr w = scannedWindow();
  expectEmpty(*w);
  const int carPark = rowNamed(*w, L"Car park");      // 10.77.5.4, HTTP port 8080
  const int recorder = rowNamed(*w, L"Server room");  // 10.77.5.3, port 80
  const lanvo::DeviceEntry a = w->devicesModel->entryForItem(w->devicesModel->GetItem(carPark));
  const lanvo::DeviceEntry b = w->devicesModel->entryForItem(w->devicesModel->GetItem(recorder));
  const std::string macA = a.mac.toString(), macB = b.mac.toString();

  w->select(carPark);
  EXPECT_EQ(w->titleLabel->GetLabel(), "Car park");
  EXPECT_EQ(w->ipValue->GetLabel(), "10.77.5.4");
  EXPECT_EQ(w->macValue->GetLabel(), macA);
  EXPECT_EQ(w->versionValue->GetLabel(), lanvo::formatVersion(a.version));
  EXPECT_TRUE(w->hyperlink->IsShown());
  EXPECT_EQ(w->hyperlink->GetURL(), "http://10.77.5.4:8080");
  EXPECT_EQ(w->hyperlink->GetLabel(), "Open in browser");
  ASSERT_TRUE(waitFor([&] { return showsSnapshot(*w); }, 3000)) << "zebsim's picture";
  EXPECT_EQ(w->snapshotImage->GetBitmap().GetSize(), wxSize(160, 120)) << "fits: not scaled";
  expectControlHolds(*w, wxSize(160, 120));

  // A, B, A: three requests. A twice in a row (a rescan in between): one.
  w->select(recorder);
  EXPECT_EQ(w->hyperlink->GetURL(), "http://10.77.5.3");
  w->select(carPark);
  w->startScan();  // a rescan rebuilds the rows
  guitest::runEventLoopFor(3500);
  w->select(rowNamed(*w, L"Car park"));
  ASSERT_TRUE(waitFor([&] { return showsSnapshot(*w); }, 3000));
  guitest::runEventLoopFor(500);
  EXPECT_EQ(snapshotRequests(macA), 2u);
  EXPECT_EQ(snapshotRequests(macB), 1u);

  // No selection: everything empty, link hidden. Selecting A again fetches again.
  w->select(-1);
  expectEmpty(*w);
  w->select(rowNamed(*w, L"Car park"));
  ASSERT_TRUE(waitFor([&] { return showsSnapshot(*w); }, 3000));
  EXPECT_EQ(snapshotRequests(macA), 3u);
}

TEST(DetailsLab, NamelessDeviceShowsItsAddressAndAnErrorReplyNoPicture) {
  WindowPtr w = scannedWindow();
  int nameless = -1;
  for (unsigned row = 0; row < w->devicesModel->GetCount(); ++row)
    if (w->devicesModel->entryForItem(w->devicesModel->GetItem(row)).currentIp ==
        lanvo::IpAddress("10.77.5.5"))
      nameless = int(row);
  ASSERT_GE(nameless, 0);
  w->select(nameless);
  EXPECT_EQ(w->titleLabel->GetLabel(), "10.77.5.5");
  EXPECT_EQ(w->hyperlink->GetURL(), "http://10.77.5.5");
  ASSERT_TRUE(waitFor([&] { return snapshotRequests("02-4c-56-00-01-05") == 1; }, 2000));
  guitest::runEventLoopFor(1500);
  EXPECT_FALSE(showsSnapshot(*w)) << "the device refused the snapshot";
}

TEST(DetailsLab, RepliesAreFittedAndAnythingButAJpegIsIgnored) {
  WindowPtr w(new DetailsWindow);
  deliver(*w, snapshotReply(640, 480));
  ASSERT_TRUE(showsSnapshot(*w));
  EXPECT_EQ(w->snapshotImage->GetBitmap().GetSize(), wxSize(165, 123));
  expectControlHolds(*w, wxSize(165, 123));
  deliver(*w, snapshotReply(320, 240));
  EXPECT_EQ(w->snapshotImage->GetBitmap().GetSize(), wxSize(165, 123));
  deliver(*w, snapshotReply(100, 80));
  EXPECT_EQ(w->snapshotImage->GetBitmap().GetSize(), wxSize(100, 80));

  // Not a picture: nothing happens to the image shown.
  std::vector<unsigned char> garbage(12, 0);
  for (char c : std::string("this is not a JPEG picture")) garbage.push_back(c);
  deliver(*w, garbage);
  EXPECT_EQ(w->snapshotImage->GetBitmap().GetSize(), wxSize(100, 80));
  // 12 bytes or fewer (time-outs, error replies): no event at all.
  deliver(*w, std::vector<unsigned char>(12, 0xFF));
  EXPECT_EQ(w->snapshotImage->GetBitmap().GetSize(), wxSize(100, 80));

  // After a new selection's empty image, a reply that is not a picture leaves it empty.
  w->snapshotImage->SetBitmap(wxBitmap());
  deliver(*w, garbage);
  EXPECT_FALSE(showsSnapshot(*w));
}

TEST(DetailsLab, BlinkLedSendsCommand0WithValue10) {
  WindowPtr w = scannedWindow();
  w->blink();  // nothing selected: nothing sent
  const int recorder = rowNamed(*w, L"Server room");
  const std::string mac = "02-4c-56-00-01-03";
  EXPECT_TRUE(guitest::simEvents("command", mac).empty());
  w->select(recorder);
  w->blink();
  ASSERT_TRUE(waitFor([&] { return !guitest::simEvents("command", mac).empty(); }, 2000));
  nlohmann::json sent = guitest::simEvents("command", mac)[0];
  EXPECT_EQ(sent.value("command", -1), 0);
  EXPECT_EQ(sent.value("payload_hex", ""), "0000000a");
  EXPECT_EQ(sent.value("action", ""), "led");

  // Also while a configuration run is in progress.
  w->currentRun = std::make_unique<lanvo::ConfigJobManager>();
  w->blink();
  EXPECT_TRUE(waitFor([&] { return guitest::simEvents("command", mac).size() == 2; }, 2000));
  w->currentRun.reset();
}

TEST(DetailsLab, ClosingWhileASnapshotRequestIsOutstanding) {
  WindowPtr w = scannedWindow();
  w->select(rowNamed(*w, L"Deaf"));  // never answers: the request waits 5 s for its time-out
  ASSERT_TRUE(waitFor([] { return snapshotRequests("02-4c-56-00-01-06") >= 1; }, 2000));
  w.reset();
  guitest::runEventLoopFor(200);   // the window is gone
  guitest::runEventLoopFor(6000);  // past the time-out
  SUCCEED();
}

// details-slow-fleet.json: "Slow camera" answers its snapshot request 2 s late, "No camera"
// refuses it. Selected one after the other, the slow camera's late picture must not appear
// under the second device's name; selected again, its own picture is shown.
TEST(DetailsSlowLab, ALatePictureStaysWithItsOwnDevice) {
  WindowPtr w(new DetailsWindow);
  ASSERT_TRUE(waitFor([&] { return w->devicesModel->GetCount() >= 3; }, 5000));
  const std::string slow = "02-4c-56-00-06-01", blind = "02-4c-56-00-06-02";
  w->select(rowNamed(*w, L"Slow camera"));
  ASSERT_TRUE(waitFor([&] { return snapshotRequests(slow) == 1; }, 2000));
  w->select(rowNamed(*w, L"No camera"));
  ASSERT_TRUE(waitFor([&] { return snapshotRequests(blind) == 1; }, 2000));
  // zebsim logs the late reply as it sends it; then it crosses the lab and the worker thread.
  ASSERT_TRUE(waitFor([&] { return !guitest::simEvents("mac-reply", slow).empty(); }, 4000))
      << "the slow camera's late reply";
  guitest::runEventLoopFor(500);
  EXPECT_FALSE(showsSnapshot(*w)) << "the slow camera's picture appeared under "
                                  << w->titleLabel->GetLabel();
  EXPECT_EQ(w->titleLabel->GetLabel(), "No camera");
  EXPECT_EQ(w->macValue->GetLabel(), blind);

  // Its own device shows it: the picture of the new request, 2 s later.
  w->select(rowNamed(*w, L"Slow camera"));
  EXPECT_FALSE(showsSnapshot(*w));
  ASSERT_TRUE(waitFor([&] { return showsSnapshot(*w); }, 5000)) << "the slow camera's picture";
  EXPECT_EQ(w->titleLabel->GetLabel(), "Slow camera");
  EXPECT_EQ(snapshotRequests(slow), 2u);
}

// A device that takes another address while it is shown (as a run moves it): after the next
// scan Details shows the new address and link, keeps its picture and asks for no new one.
TEST(DetailsSlowLab, DetailsFollowsTheShownDeviceToItsNewAddress) {
  WindowPtr w(new DetailsWindow);
  ASSERT_TRUE(waitFor([&] { return w->devicesModel->GetCount() >= 3; }, 5000));
  const std::string mac = "02-4c-56-00-06-03";
  w->select(rowNamed(*w, L"Moving"));
  ASSERT_TRUE(waitFor([&] { return showsSnapshot(*w); }, 3000));
  EXPECT_EQ(w->ipValue->GetLabel(), "10.77.6.3");

  const lanvo::MacAddress moving = lanvo::MacAddress::fromText(mac);
  // Network byte order, as the configuration run sends them.
  ASSERT_EQ(zebplus::NetworkScanner::setIpAddress(moving.bytes().data(), htonl(0x0A4D0621),
                                                  htonl(0xFFFF0000), htonl(0x0A4D00FE)),
            0);
  ASSERT_TRUE(waitFor([&] { return !guitest::simEvents("set-address", mac).empty(); }, 2000));
  // Rescans until the list has it at its new address (zebsim takes it after 300 ms).
  ASSERT_TRUE(waitFor(
      [&] {
        if (!w->scanTimer.IsRunning()) w->startScan();
        return w->ipValue->GetLabel() == "10.77.6.33";
      },
      10000))
      << "Details still shows " << w->ipValue->GetLabel();
  EXPECT_EQ(w->hyperlink->GetURL(), "http://10.77.6.33");
  EXPECT_EQ(w->titleLabel->GetLabel(), "Moving");
  EXPECT_TRUE(showsSnapshot(*w));
  EXPECT_EQ(snapshotRequests(mac), 1u);
}

TEST(DetailsLab, Screenshot) {
  const char* dir = std::getenv("LANVO_GUI_SHOTS");
  if (dir == nullptr) GTEST_SKIP() << "set LANVO_GUI_SHOTS to keep a screenshot";
  WindowPtr w = scannedWindow();
  w->Show();
  w->Raise();
  w->select(rowNamed(*w, L"Car park"));
  ASSERT_TRUE(waitFor([&] { return showsSnapshot(*w); }, 3000));
  guitest::runEventLoopFor(1000);
  wxImage shot = guitest::screenshot();
  ASSERT_TRUE(shot.IsOk());
  EXPECT_TRUE(shot.SaveFile(wxString(dir) + "/details.png", wxBITMAP_TYPE_PNG));
}

}  // namespace
