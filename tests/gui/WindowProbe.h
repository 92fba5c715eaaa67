#pragma once
// The one way the GUI tests reach into the main window: the real LanvoMainWindow, with the
// protected parts the tests read or drive made public here, and the actions several tests
// take as the user would (a click on Apply). A test derives its window from WindowProbe
// (adding its own overrides, e.g. a message box that answers from a queue) instead of
// reopening members itself. A member a new test needs is added here, once.
#include <wx/event.h>

#include "source/src/LanvoMainWindow.h"

class WindowProbe : public LanvoMainWindow {
 public:
  using LanvoMainWindow::LanvoMainWindow;

  // The system's services (the real scanner, the desktop's keyring) for a process that may
  // change network settings, so the own-PC list and the settings are there.
  static Services privilegedServices() {
    Services services = systemServices();
    services.mayChangeNetworkSettings = [] { return true; };
    return services;
  }

  // As a click on the Apply button.
  void apply() {
    wxCommandEvent click(wxEVT_BUTTON, applyButton->GetId());
    click.SetEventObject(applyButton);
    applyButton->ProcessWindowEvent(click);
  }

  // As if the Details panel had just asked `mac` for its snapshot, with `mac` on display: the
  // ticket that request's reply carries to DetailsPanel::snapshotReplyCallback.
  void* snapshotTicketFor(const lanvo::MacAddress& mac) {
    detailsPanel->macValue->SetLabel(mac.toString());
    return detailsPanel->newTicket(mac);
  }

  // The window's state and its operations.
  using LanvoMainWindow::addressCheck;
  using LanvoMainWindow::checkBoxImages;
  using LanvoMainWindow::configurationTimer;
  using LanvoMainWindow::currentRun;
  using LanvoMainWindow::deviceList;
  using LanvoMainWindow::devicesModel;
  using LanvoMainWindow::HeaderCheck;
  using LanvoMainWindow::headerCheckState;
  using LanvoMainWindow::helpUsesWebView;
  using LanvoMainWindow::helpWindow;
  using LanvoMainWindow::onAddressFieldChanged;
  using LanvoMainWindow::onApplyConfiguration;
  using LanvoMainWindow::ownPcModel;
  using LanvoMainWindow::printHtml;
  using LanvoMainWindow::readAddressFields;
  using LanvoMainWindow::refreshDeviceViews;
  using LanvoMainWindow::scanTimer;
  using LanvoMainWindow::startScan;
  using LanvoMainWindow::tickAllShownRows;
  using LanvoMainWindow::updateSelectionSummary;

  // The controls, in screen order: tool bar and list, network settings, details, status line.
  using MainWindow::applyButton;
  using MainWindow::busyAnimation;
  using MainWindow::detailsPanel;
  using MainWindow::deviceListView;
  using MainWindow::dnsServerFields;
  using MainWindow::endIpFields;
  using MainWindow::errorImage;
  using MainWindow::filterComboBox;
  using MainWindow::filterLabel;
  using MainWindow::gatewayFields;
  using MainWindow::hintText;
  using MainWindow::logo;
  using MainWindow::methodChoice;
  using MainWindow::networkSettingsSizer;
  using MainWindow::ownPcView;
  using MainWindow::settingsPanel;
  using MainWindow::startIpFields;
  using MainWindow::statusPanel;
  using MainWindow::statusText;
  using MainWindow::subnetFields;
  using MainWindow::subnetLabel;
  using MainWindow::toolBar;

  // The Details panel's controls.
  wxStaticText* const titleLabel = detailsPanel->titleLabel;
  wxGenericStaticBitmap* const snapshotImage = detailsPanel->snapshotImage;
  wxStaticText* const ipValue = detailsPanel->ipValue;
  wxStaticText* const macValue = detailsPanel->macValue;
  wxStaticText* const versionValue = detailsPanel->versionValue;
  wxStaticText* const resultValue = detailsPanel->resultValue;
  wxStaticText* const resultReason = detailsPanel->resultReason;
  wxHyperlinkCtrl* const hyperlink = detailsPanel->hyperlink;
  wxButton* const blinkLedButton = detailsPanel->blinkLedButton;
};
