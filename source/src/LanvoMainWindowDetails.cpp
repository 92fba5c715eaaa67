// The details area of the main window: the selected device's values and snapshot, Blink LED.
#include <wx/image.h>
#include <wx/mstream.h>

#include "protocol/packet/ZebInputStream.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/devices/DeviceCommands.h"
#include "source/src/devices/DeviceWebAddress.h"
#include "source/src/devices/SnapshotFit.h"
#include "source/src/devices/VersionText.h"

namespace {

constexpr int kSnapshotTimeoutMs = 5000;

}  // namespace

void LanvoMainWindow::clearDetails() {
  hyperlink->Hide();
  snapshotImage->SetBitmap(wxBitmap());
  titleLabel->SetLabel(wxString());
  ipValue->SetLabel(wxString());
  versionValue->SetLabel(wxString());
  macValue->SetLabel(wxString());
  showDetailsResult();
}

void LanvoMainWindow::onSelectionChanged(wxDataViewEvent& event) {
  if (!event.GetItem().IsOk()) {
    clearDetails();
    event.Skip();
    return;
  }
  const lanvo::DeviceEntry entry = devicesModel->entryForItem(event.GetItem());
  const wxString address = entry.currentIp.toString();
  // Names come from the devices: shown as text, never as mnemonics.
  titleLabel->SetLabelText(entry.name.empty() ? address : wxString(entry.name));
  ipValue->SetLabel(address);
  versionValue->SetLabel(lanvo::formatVersion(entry.version));
  hyperlink->SetURL(lanvo::deviceWebAddress(entry.currentIp, entry.httpPort));
  hyperlink->Show();

  // The MAC label remembers whose snapshot is shown: the same device is not fetched again.
  const wxString mac = entry.mac.toString();
  if (mac != macValue->GetLabel()) {
    macValue->SetLabel(mac);
    snapshotImage->SetBitmap(wxBitmap());
    sendSnapshotRequest(entry.mac);
  }
  showDetailsResult();
  fitContent();  // the link, the values and the result may need more room than the box had
  event.Skip();
}

void LanvoMainWindow::sendSnapshotRequest(const lanvo::MacAddress& mac) {
  lanvo::requestSnapshot(mac, kSnapshotTimeoutMs, &LanvoMainWindow::snapshotReplyCallback, this);
}

void LanvoMainWindow::snapshotReplyCallback(void* context, const zebplus::ZebHeader&,
                                            zebplus::ZebInputStream& payload) {
  const int length = payload.available();
  const std::span<const std::uint8_t> image =
      lanvo::snapshotImage({payload.skip(length), static_cast<std::size_t>(length)});
  if (image.empty()) return;  // a time-out, an error reply or no picture
  auto* event = new wxThreadEvent(wxEVT_THREAD, snapshotEventId);
  {
    // The event carries its own copy of the bytes; this thread's reference is gone before the
    // GUI thread can see the event (the buffer's count is not atomic).
    wxMemoryBuffer jpeg(image.size());
    jpeg.AppendData(image.data(), image.size());
    event->SetPayload(jpeg);
  }
  static_cast<LanvoMainWindow*>(context)->QueueEvent(event);
}

void LanvoMainWindow::onSnapshotReceived(wxThreadEvent& event) {
  const wxMemoryBuffer jpeg = event.GetPayload<wxMemoryBuffer>();
  wxMemoryInputStream in(jpeg.GetData(), jpeg.GetDataLen());
  wxImage image;
  if (!image.LoadFile(in, wxBITMAP_TYPE_JPEG)) return;
  const lanvo::SnapshotSize shown = lanvo::fitSnapshot(image.GetWidth(), image.GetHeight());
  if (shown.scaled) image.Rescale(shown.width, shown.height, wxIMAGE_QUALITY_HIGH);
  snapshotImage->SetSize(wxSize(shown.width, shown.height));
  snapshotImage->SetBitmap(wxBitmap(image));
}

void LanvoMainWindow::onBlinkLed(wxCommandEvent&) {
  const wxDataViewItem item = deviceListView->GetSelection();
  if (!item.IsOk()) return;
  const lanvo::DeviceEntry entry = devicesModel->entryForItem(item);
  if (entry.mac.isZero()) return;
  lanvo::sendBlinkLed(entry.mac);
}
