// The details area of the main window: the selected device's values and snapshot, Blink LED.
#include <wx/image.h>
#include <wx/mstream.h>

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/devices/DeviceWebAddress.h"
#include "source/src/devices/SnapshotFit.h"
#include "source/src/devices/VersionText.h"

namespace {

// The snapshot request by MAC address and its reply.
constexpr int kSnapshotTimeoutMs = 5000;
constexpr unsigned long kSnapshotCommand = 0x099E0C30;
constexpr unsigned long kSnapshotSessionId = 0;
constexpr unsigned short kSnapshotNum = 1;
constexpr int kSnapshotReplyHeaderBytes = 12;
constexpr std::size_t kSnapshotBufferBytes = 4096;

// Blink LED: broadcast command 0 with the value 10.
constexpr unsigned short kBlinkCommand = 0;
constexpr unsigned long kBlinkValue = 10;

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
  zebplus::ZebOutputStream payload;
  payload.writeOctet(1);
  payload.writeOctet(0);
  payload.writeUShort(0);
  zebplus::NetworkScanner::sendRequest(kSnapshotTimeoutMs, mac.bytes().data(), kSnapshotCommand,
                                       kSnapshotSessionId, kSnapshotNum, payload,
                                       &LanvoMainWindow::snapshotReplyCallback, this);
}

void LanvoMainWindow::snapshotReplyCallback(void* context, const zebplus::ZebHeader&,
                                            zebplus::ZebInputStream& payload) {
  // Time-outs and error replies are shorter than a picture.
  if (payload.available() <= kSnapshotReplyHeaderBytes) return;
  payload.skip(kSnapshotReplyHeaderBytes);
  auto* event = new wxThreadEvent(wxEVT_THREAD, snapshotEventId);
  {
    // The event carries its own copy of the bytes; this thread's reference is gone before the
    // GUI thread can see the event (the buffer's count is not atomic).
    wxMemoryBuffer jpeg(kSnapshotBufferBytes);
    const int length = payload.available();
    payload.read(jpeg.GetAppendBuf(static_cast<std::size_t>(length)), length);
    jpeg.UngetAppendBuf(static_cast<std::size_t>(length));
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
  zebplus::ZebOutputStream payload;
  payload.writeULong(kBlinkValue);
  zebplus::NetworkScanner::setCommand(entry.mac.bytes().data(), kBlinkCommand, payload);
}
