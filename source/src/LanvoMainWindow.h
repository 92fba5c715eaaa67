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
#include "source/src/OwnPcModel.h"
#include "source/src/ScannedDevicesModel.h"
#include "source/src/devices/DeviceList.h"
#include "source/src/devices/DeviceSources.h"

class LanvoMainWindow : public MainWindow {
 public:
  // What the window asks of the system; tests replace them.
  struct Services {
    // Whether this process may change the PC's own network settings; without the right the
    // window has no own-PC list.
    std::function<bool()> mayChangeNetworkSettings;
    // Starts one network scan whose results are published when its window ends.
    std::function<void()> triggerScan;
    // Where the device list reads the PC's adapter and the published scan.
    lanvo::LocalAdapterSource localAdapter = lanvo::systemLocalAdapter();
    lanvo::DeviceInfoReader deviceInfo = lanvo::scannerDeviceInfo();
  };

  // The real administrator check and the real discovery service.
  static Services systemServices();

  // The identifier of the thread event that carries a snapshot image.
  static constexpr int snapshotEventId = -500;
  // From starting a scan to reading its results.
  static constexpr int scanDelayMs = 3000;

  explicit LanvoMainWindow(wxWindow* parent = nullptr, Services services = systemServices());
  ~LanvoMainWindow() override;

  // Starts a scan unless one is pending (the scan timer runs).
  void startScan();

 protected:
  void onRefresh(wxCommandEvent& event) override;

  // The device lists and the filter (LanvoMainWindowList.cpp).
  void onFilterKillFocus(wxFocusEvent& event) override;
  void onFilterTextChanged(wxCommandEvent& event) override;
  void onFilterEnter(wxCommandEvent& event) override;
  void onClearFilter(wxCommandEvent& event) override;
  // Puts the filter text at the top of the combo box's history, once.
  void addFilterToHistory();
  // Tells both list views that every row may have changed.
  void refreshDeviceViews();
  // Gives the own-PC list's columns the device list's widths.
  void syncOwnPcColumnWidths();
  // Selects the item if it is a row of the device list, else clears the selection; no event.
  void reselect(const wxDataViewItem& item);

  // Handlers the window binds itself.
  virtual void onColumnHeaderClick(wxDataViewEvent& event);
  virtual void onColumnSorted(wxDataViewEvent& event);
  virtual void onSelectionChanged(wxDataViewEvent& event) { event.Skip(); }
  virtual void onItemValueChanged(wxDataViewEvent& event);
  virtual void onDeviceListPaint(wxPaintEvent& event);

  // Network Settings panel steps the lists call after a change of check marks, names or
  // addresses. Until the panel does its full work, the plan is rerun with the Start IP the
  // device list holds and nothing else happens.
  virtual void recomputePlan() {
    deviceList.setStartIp(deviceList.startIp());
    refreshDeviceViews();
  }
  virtual void updateApplyState() {}
  virtual void updateSelectionSummary() {}
  void onAddressFieldChanged(wxCommandEvent& event) override {
    recomputePlan();
    event.Skip();
  }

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
  // Owned by their views; ownPcModel is null without an own-PC list.
  ScannedDevicesModel* devicesModel = nullptr;
  OwnPcModel* ownPcModel = nullptr;

 private:
  // The columns of both lists, and the own-PC list only for a privileged process.
  void setUpDeviceLists();
  void setUpOwnPcList();
  void drawCheckBoxImages();
  void setOctetValidators();
  void loadBusyAnimation();
  void bindOwnEvents();
};
