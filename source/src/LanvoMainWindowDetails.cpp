// The details area of the main window: which device the Details panel shows, and Blink LED.
#include "source/src/LanvoMainWindow.h"
#include "source/src/devices/DeviceCommands.h"

void LanvoMainWindow::clearDetails() {
  detailsPanel->clear();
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
  if (entry.mac.isZero() || entry.onvifOnly()) return;
  lanvo::sendBlinkLed(entry.mac);
}
