// The details area of the main window: which device the Details panel shows, and Blink LED.
#include "source/src/LanvoMainWindow.h"
#include "source/src/devices/DeviceCommands.h"

void LanvoMainWindow::clearDetails() {
  detailsPanel->clear();
  showDetailsResult();
}

void LanvoMainWindow::refreshShownDevice() {
  const wxString mac = detailsPanel->shownMac();
  if (mac.empty()) return;
  const lanvo::MacAddress shown = lanvo::MacAddress::fromText(std::string(mac.ToUTF8()));
  const lanvo::DeviceEntry* found = nullptr;
  for (std::size_t row = 0; row < deviceList.size(); ++row) {
    if (deviceList.entry(row).mac != shown) continue;
    if (found != nullptr) return;  // two rows claim the MAC: neither is certain
    found = &deviceList.entry(row);
  }
  // The same MAC: the values and the link change, the picture stays and is not fetched again.
  if (found != nullptr) detailsPanel->showDevice(*found);
  showDetailsResult();
}

void LanvoMainWindow::onSelectionChanged(wxDataViewEvent& event) {
  if (!event.GetItem().IsOk()) {
    clearDetails();
    event.Skip();
    return;
  }
  detailsPanel->showDevice(devicesModel->entryForItem(event.GetItem()));
  showDetailsResult();
  fitContent();  // the link, the values and the result may need more room than the box had
  event.Skip();
}

void LanvoMainWindow::onBlinkLed(wxCommandEvent&) {
  const wxDataViewItem item = deviceListView->GetSelection();
  if (!item.IsOk()) return;
  const lanvo::DeviceEntry entry = devicesModel->entryForItem(item);
  if (entry.mac.isZero()) return;
  lanvo::sendBlinkLed(entry.mac);
}
