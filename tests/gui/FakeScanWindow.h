#pragma once
// The main window over recorded scan answers (no network): the GUI tests of the device list
// and of its documents build it.

#include "tests/devices/FakeScan.h"
#include "tests/gui/WindowProbe.h"

namespace guitest {

using lanvo::IpAddress;

inline lanvo::test::FakeDevice device(const char* name, const char* type, const char* ip,
                                      const char* mac) {
  lanvo::test::FakeDevice d;
  d.unitName = name;
  d.typeGui = type;
  d.ip = ip;
  d.mac = mac;
  d.lines = "1";  // a box camera
  return d;
}

// The window over a recorded scan.
class TestWindow : public WindowProbe {
 public:
  explicit TestWindow(lanvo::test::FakeScan* scan)
      : WindowProbe(nullptr, Services{[] { return true; }, [](bool) {},
                                      [] {
                                        return lanvo::LocalAdapter{
                                            IpAddress("10.0.0.99"),
                                            lanvo::MacAddress::fromText("aa-00-00-00-00-01")};
                                      },
                                      [scan](int i, char* b, int l) { return scan->read(i, b, l); },
                                      [scan] { return scan->onvif; }}) {}

  // What the scan timer does when it fires.
  void readScan() {
    wxTimerEvent event(scanTimer);
    onScanTimer(event);
  }
};

}  // namespace guitest
