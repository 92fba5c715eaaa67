// The main window over recorded scan answers (no network): the GUI tests of the device list
// and of its documents build it, with its protected parts opened to them.
#pragma once

#include "source/src/LanvoMainWindow.h"
#include "tests/devices/FakeScan.h"

namespace guitest {

using lanvo::IpAddress;

inline lanvo::test::FakeDevice device(const char* name, const char* type, const char* ip, const char* mac) {
  lanvo::test::FakeDevice d;
  d.unitName = name;
  d.typeGui = type;
  d.ip = ip;
  d.mac = mac;
  d.lines = "1";  // a box camera
  return d;
}

// The window over a recorded scan; the protected parts opened to the tests.
class TestWindow : public LanvoMainWindow {
 public:
  explicit TestWindow(lanvo::test::FakeScan* scan)
      : LanvoMainWindow(nullptr, Services{[] { return true; }, [] {},
                                          [] {
                                            return lanvo::LocalAdapter{
                                                IpAddress("10.0.0.99"),
                                                lanvo::MacAddress::fromText("aa-00-00-00-00-01")};
                                          },
                                          [scan](int i, char* b, int l) { return scan->read(i, b, l); }}) {}

  using LanvoMainWindow::checkBoxImages;
  using LanvoMainWindow::helpUsesWebView;
  using LanvoMainWindow::helpWindow;
  using LanvoMainWindow::printHtml;
  using LanvoMainWindow::deviceList;
  using LanvoMainWindow::startIpFields;
  using LanvoMainWindow::devicesModel;
  using LanvoMainWindow::ownPcModel;
  using LanvoMainWindow::refreshDeviceViews;
  using LanvoMainWindow::scanTimer;
  using MainWindow::deviceListView;
  using MainWindow::filterComboBox;
  using MainWindow::ownPcView;

  // What the scan timer does when it fires.
  void readScan() {
    wxTimerEvent event(scanTimer);
    onScanTimer(event);
  }
};

}  // namespace guitest
