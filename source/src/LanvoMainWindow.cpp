#include "source/src/LanvoMainWindow.h"

#include <wx/dcmemory.h>
#include <wx/renderer.h>
#include <wx/valnum.h>

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/discovery/ScanFlags.h"
#include "protocol/runtime/System.h"
#include "source/src/AccessibleNames.h"
#include "source/src/LanvoToolBarArt.h"
#include "source/src/ResourceImages.h"
#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/CredentialStore.h"
#include "source/src/localnet/Administrator.h"

LanvoMainWindow::Services LanvoMainWindow::systemServices() {
  Services services{
      [] { return lanvo::isUserAdministrator(); },
      [](bool onvif) {
        // Binary and XML answers are both kept: the device list reads the XML descriptions.
        int flags = zebplus::ScanFlagKeepBinary | zebplus::ScanFlagKeepXml;
        if (onvif) flags |= zebplus::ScanFlagOnvif;
        zebplus::NetworkScanner::triggerScan(flags, 255, 0, nullptr, nullptr);
      },
  };
  services.newRun = [] {
    auto run = std::make_unique<lanvo::ConfigJobManager>();
    run->setAddressProber(lanvo::wireProber());  // addresses moving devices give up
    return run;
  };
  services.credentials = std::make_shared<lanvo::KeyringCredentialStore>();
  return services;
}

LanvoMainWindow::LanvoMainWindow(wxWindow* parent, Services services_)
    : MainWindow(parent, wxID_ANY, wxGetTranslation("Lanvo"), wxDefaultPosition, wxSize(1000, 550),
                 wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
      services(std::move(services_)),
      scanTimer(this),
      configurationTimer(this),
      printing(std::make_unique<wxHtmlEasyPrinting>(wxEmptyString, this)),
      deviceList(services.localAdapter, services.deviceInfo, services.onvifDevices) {
  if (!services.newRun) services.newRun = systemServices().newRun;
  if (!services.credentials) services.credentials = systemServices().credentials;
  printing->SetStandardFonts(8, wxEmptyString, wxEmptyString);

  SetIcons(ResourceImages::programIcons());
  filterLabel->SetBackgroundStyle(wxBG_STYLE_PAINT);
  devicesModel = new ScannedDevicesModel(deviceList);
  deviceListView->AssociateModel(devicesModel);
  devicesModel->redrawWhenInOrder = [this] { return redrawDeviceListIfInOrder(); };
  devicesModel->DecRef();  // the view keeps it
  toolBar->SetArtProvider(new LanvoToolBarArt);
  drawCheckBoxImages();
  setUpDeviceLists();
  setUpChangeColumn();
  installResultToolTips();

  setOctetValidators();
  bindOwnEvents();

  // Hiding address rows later (DHCP) must not shrink the box.
  networkSettingsSizer->SetMinSize(networkSettingsSizer->GetSize());

  fillNetworkDefaults();
  wxCommandEvent methodEvent;
  onMethodChanged(methodEvent);
  wxDataViewEvent noSelection;
  onSelectionChanged(noSelection);

  // The completed controls may need more room than the layout alone did.
  fitContent();
  Centre(wxBOTH);
  // Keyboard work starts in the list.
  deviceListView->SetFocus();

  startScan();
}

LanvoMainWindow::~LanvoMainWindow() {
  stopAddressCheck();
  // Its end is queued to this window, whose pending events go with it.
  if (loginLookupThread.joinable()) loginLookupThread.join();
  // The list views keep models that read the device list, a member of this class: the views
  // go first, before the members are destroyed.
  DestroyChildren();
}

void LanvoMainWindow::drawCheckBoxImages() {
  wxSize size = wxRendererNative::Get().GetCheckBoxSize(deviceListView);
  wxColour background = GetBackgroundColour();
  const int flags[] = {0, wxCONTROL_UNDETERMINED, wxCONTROL_CHECKED};
  for (std::size_t i = 0; i < checkBoxImages.size(); ++i) {
    // Drawn once at the screen's scale and once at twice it, so a header on a 2x screen shows
    // a sharp box rather than an enlarged one.
    wxVector<wxBitmap> scales;
    for (const double scale : {1.0, 2.0}) {
      wxBitmap bitmap;
      bitmap.CreateWithDIPSize(size, scale);
      {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(background, wxBRUSHSTYLE_SOLID));
        dc.Clear();
        wxRendererNative::Get().DrawCheckBox(deviceListView, dc, wxRect(size), flags[i]);
      }
      bitmap.SetMask(new wxMask(bitmap, background));
      scales.push_back(bitmap);
    }
    checkBoxImages[i] = wxBitmapBundle::FromBitmaps(scales);
  }
}

void LanvoMainWindow::setOctetValidators() {
  wxIntegerValidator<unsigned int> octet;
  octet.SetRange(0, 255);
  // The DNS Server fields take any three characters.
  for (OctetFields* row : {&startIpFields, &subnetFields, &gatewayFields}) {
    for (wxTextCtrl* field : *row) field->SetValidator(octet);
  }
}

void LanvoMainWindow::bindOwnEvents() {
  Bind(wxEVT_TIMER, &LanvoMainWindow::onScanTimer, this, scanTimer.GetId());
  Bind(wxEVT_TIMER, &LanvoMainWindow::onConfigurationTimer, this, configurationTimer.GetId());

  deviceListView->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, &LanvoMainWindow::onItemValueChanged,
                       this);
  deviceListView->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &LanvoMainWindow::onSelectionChanged,
                       this);
  deviceListView->Bind(wxEVT_DATAVIEW_ITEM_START_EDITING, &LanvoModelBase::onStartEditing,
                       static_cast<LanvoModelBase*>(devicesModel));
  deviceListView->Bind(wxEVT_DATAVIEW_COLUMN_HEADER_CLICK, &LanvoMainWindow::onColumnHeaderClick,
                       this);
  deviceListView->Bind(wxEVT_DATAVIEW_COLUMN_SORTED, &LanvoMainWindow::onColumnSorted, this);
  deviceListView->GetMainWindow()->Bind(wxEVT_PAINT, &LanvoMainWindow::onDeviceListPaint, this);
  // Before the focused control sees the key: GTK's list would start editing the name instead.
  Bind(wxEVT_CHAR_HOOK, &LanvoMainWindow::onListKey, this);
}

void LanvoMainWindow::startScan() {
  if (scanTimer.IsRunning()) return;
  services.triggerScan(toolBar->GetToolToggled(toolOnvif));
  scanTimer.StartOnce(scanDelayMs);
}

void LanvoMainWindow::onOnvifToggled(wxCommandEvent& event) {
  if (!currentRun) startScan();
  event.Skip();
}

void LanvoMainWindow::onRefresh(wxCommandEvent& event) {
  // During a run the configuration timer owns the scans.
  if (currentRun) return;
  startScan();
  event.Skip();
}

void LanvoMainWindow::onScanTimer(wxTimerEvent& event) {
  deviceList.rebuildFromScan();
  siteAfterScan();
  devicesModel->refilter();
  AccessibleNames::shownRowsChanged(deviceListView);  // rows kept may show other values
  fitDeviceColumns();                                 // other names and types
  refreshShownDevice();                               // a run may have moved it
  // The rows are other rows now, whatever the view kept: nothing stays selected.
  reselect(wxDataViewItem());
  // A run ends only on its own result: a scan that finishes while it is still busy (one started
  // by Refresh just before Apply, say) only refreshes the list.
  if (runResultKnown()) finishRun();
  // A scan that could not listen leaves a list that only looks like an empty network.
  const std::string problem = services.scanProblem ? services.scanProblem() : std::string();
  if (!problem.empty())
    statusText->SetLabel(
        wxString::Format(wxGetTranslation("Scan failed: %s"), wxString::FromUTF8(problem)));
  else showSiteStatus();
  event.Skip();
}
