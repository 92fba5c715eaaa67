// The main window: the layout of MainWindow completed with icons, validators and the busy
// animation, the program's state (timers, printing object, device list) and the scan cycle.
//
// Scan cycle: starting a scan asks the discovery service for one scan and starts the
// one-shot scan timer; while that timer runs, further requests do nothing. When it fires
// (3000 ms later; the scan itself lasts 2200 ms) the window reads the published results.
// There is no periodic rescan.
//
// Created once by MainApp, with no parent; GUI thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include <wx/dataview.h>
#include <wx/html/htmprint.h>
#include <wx/timer.h>

#include "source/src/MainWindow.h"
#include "source/src/devices/DeviceList.h"

class LanvoMainWindow : public MainWindow {
 public:
  // What the window asks of the system; tests replace them.
  struct Services {
    // Whether this process may change the PC's own network settings; without the right the
    // window has no own-PC list.
    std::function<bool()> mayChangeNetworkSettings;
    // Starts one network scan whose results are published when its window ends.
    std::function<void()> triggerScan;
  };

  // The real administrator check and the real discovery service.
  static Services systemServices();

  // The identifier of the thread event that carries a snapshot image.
  static constexpr int snapshotEventId = -500;
  // From starting a scan to reading its results.
  static constexpr int scanDelayMs = 3000;

  explicit LanvoMainWindow(wxWindow* parent = nullptr, Services services = systemServices());

  // Starts a scan unless one is pending (the scan timer runs).
  void startScan();

 protected:
  void onRefresh(wxCommandEvent& event) override;

  // Handlers the window binds itself.
  virtual void onColumnHeaderClick(wxDataViewEvent& event) { event.Skip(); }
  virtual void onColumnSorted(wxDataViewEvent& event) { event.Skip(); }
  virtual void onSelectionChanged(wxDataViewEvent& event) { event.Skip(); }
  virtual void onItemValueChanged(wxDataViewEvent& event) { event.Skip(); }
  virtual void onDeviceListPaint(wxPaintEvent& event) { event.Skip(); }

  virtual void onScanTimer(wxTimerEvent& event);
  virtual void onConfigurationTimer(wxTimerEvent& event) { event.Skip(); }
  virtual void onSnapshotReceived(wxThreadEvent& event) { event.Skip(); }

  Services services;
  wxTimer scanTimer;
  wxTimer configurationTimer;
  std::unique_ptr<wxHtmlEasyPrinting> printing;
  wxFrame* helpWindow = nullptr;
  int headerCheckState = 0;  // 0 none, 1 some, 2 all rows marked
  // Unchecked, undetermined, checked; drawn by the native renderer at construction.
  std::array<wxBitmap, 3> checkBoxImages;
  lanvo::DeviceList deviceList;

 private:
  void drawCheckBoxImages();
  void setOctetValidators();
  void loadBusyAnimation();
  void bindOwnEvents();
};
