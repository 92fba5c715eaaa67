// The Details area: its layout, the values of the shown device and its snapshot.
#include "source/src/DetailsPanel.h"

#include <algorithm>
#include <mutex>

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "protocol/packet/ZebInputStream.h"
#include "source/src/ContentSize.h"
#include "source/src/ControlFonts.h"
#include "source/src/devices/DeviceCommands.h"
#include "source/src/devices/DeviceWebAddress.h"
#include "source/src/devices/SnapshotFit.h"
#include "source/src/devices/VersionText.h"
#include "protocol/runtime/System.h"

namespace {

// Passed to requestSnapshot in milliseconds. A request that runs out of time still ends in
// snapshotReplyCallback, with a payload that holds no image.
constexpr int kSnapshotTimeoutMs = 5000;
// The identifier of the thread event that carries a snapshot image.
constexpr int kSnapshotEventId = -500;

// What a snapshot event carries to the GUI thread.
struct SnapshotReply {
  std::uint64_t request = 0;
  lanvo::MacAddress mac;
  wxMemoryBuffer jpeg;
};

}  // namespace

// Where the worker thread hands replies to the panel; null once the panel is gone.
struct DetailsPanel::Inbox {
  std::mutex mutex;
  DetailsPanel* panel = nullptr;
};

namespace {

struct SnapshotTicket {
  std::shared_ptr<void> inbox;  // DetailsPanel::Inbox
  std::uint64_t request = 0;
  lanvo::MacAddress mac;
};

}  // namespace

DetailsPanel::DetailsPanel(wxWindow* parent, const wxString& defaultLink)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, wxS("panel")) {
  auto* box = new wxStaticBox(this, wxID_ANY, wxGetTranslation("Details"), wxDefaultPosition,
                              wxDefaultSize, 0, wxS("groupBox"));
  auto* detailsSizer = new wxStaticBoxSizer(box, wxVERTICAL);

  titleLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                wxS("staticText"));
  titleLabel->Wrap(-1);
  titleLabel->SetFont(ControlFonts::normalSize(wxFONTWEIGHT_BOLD));
  detailsSizer->Add(titleLabel, 0, wxALL, 5);

  auto* detailsRow = new wxBoxSizer(wxHORIZONTAL);
  auto* imageColumn = new wxBoxSizer(wxVERTICAL);
  imageColumn->SetMinSize(wxSize(170, 145));
  snapshotImage = new wxGenericStaticBitmap(this, wxID_ANY, wxNullBitmap, wxDefaultPosition,
                                            wxDefaultSize, 0, wxS("staticBitmap"));
  snapshotImage->SetMinSize(wxSize(165, 135));
  imageColumn->Add(snapshotImage, 0, wxEXPAND | wxALL, 5);
  detailsRow->Add(imageColumn, 0, 0, 5);

  auto* infoColumn = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
  grid->AddGrowableCol(1);
  grid->SetFlexibleDirection(wxHORIZONTAL);
  grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
  auto addPair = [&](const char* text, long labelStyle, wxStaticText*& label,
                     wxStaticText*& value) {
    label = new wxStaticText(this, wxID_ANY, wxGetTranslation(text), wxDefaultPosition,
                             wxDefaultSize, labelStyle, wxS("staticText"));
    label->Wrap(-1);
    label->SetFont(ControlFonts::ninePoint());
    grid->Add(label, 0, wxALL, 5);
    value = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxALIGN_RIGHT, wxS("staticText"));
    value->Wrap(-1);
    value->SetFont(ControlFonts::ninePoint());
    // A whole MAC address and a whole 15-character address.
    const int width =
        ContentSize::widestText(value, {ContentSize::widestSample(value, wxS("ff-ff-ff-ff-ff-ff")),
                                        ContentSize::widestSample(value, wxS("999.999.999.999"))});
    value->SetMinSize(wxSize(std::max(110, width), -1));
    grid->Add(value, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, 5);
  };
  // TRANSLATORS: labels of the Details area: the device's address, MAC address, firmware
  // version and the result of the last configuration run.
  addPair(wxTRANSLATE("IP"), wxALIGN_RIGHT, ipLabel, ipValue);
  addPair(wxTRANSLATE("MAC"), 0, macLabel, macValue);
  addPair(wxTRANSLATE("Version"), 0, versionLabel, versionValue);
  addPair(wxTRANSLATE("Result"), 0, resultLabel, resultValue);
  infoColumn->Add(grid, 0, wxEXPAND, 5);
  resultReason = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  0, wxS("staticText"));
  resultReason->SetFont(ControlFonts::ninePoint());
  infoColumn->Add(resultReason, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

  hyperlink =
      new wxHyperlinkCtrl(this, wxID_ANY, wxGetTranslation("Open in browser"), defaultLink,
                          wxDefaultPosition, wxDefaultSize, wxHL_DEFAULT_STYLE, wxS("hyperlink"));
  infoColumn->Add(hyperlink, 0, wxALL, 5);
  infoColumn->Add(0, 0, 50, wxEXPAND, 5);  // the buttons sit at the bottom
  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  forgetButton =
      new wxButton(this, wxID_ANY, wxGetTranslation("Forget saved login"), wxDefaultPosition,
                   wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
  forgetButton->Disable();  // until a device is shown
  buttonRow->Add(forgetButton, 0, wxALL, 5);
  blinkLedButton = new wxButton(this, wxID_ANY, wxGetTranslation("Blink LED"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
  buttonRow->Add(blinkLedButton, 0, wxALL, 5);
  infoColumn->Add(buttonRow, 0, wxALIGN_RIGHT, 0);
  detailsRow->Add(infoColumn, 1, wxEXPAND, 5);
  detailsSizer->Add(detailsRow, 1, wxEXPAND, 5);

  SetSizer(detailsSizer);
  Layout();
  detailsSizer->Fit(this);

  Bind(wxEVT_THREAD, &DetailsPanel::onSnapshotReceived, this, kSnapshotEventId);
  inbox = std::make_shared<Inbox>();
  inbox->panel = this;
}

DetailsPanel::~DetailsPanel() {
  // A snapshot reply still on its way must not reach a destroyed panel; this waits for one
  // being handed over right now.
  std::lock_guard lock(inbox->mutex);
  inbox->panel = nullptr;
}

void* DetailsPanel::newTicket(const lanvo::MacAddress& mac) {
  return new SnapshotTicket{inbox, ++latestRequest, mac};
}

void DetailsPanel::clear() {
  hyperlink->Hide();
  forgetButton->Disable();
  snapshotImage->SetBitmap(wxBitmap());
  titleLabel->SetLabel(wxString());
  ipValue->SetLabel(wxString());
  versionValue->SetLabel(wxString());
  macValue->SetLabel(wxString());
}

void DetailsPanel::showDevice(const lanvo::DeviceEntry& entry) {
  const wxString address = entry.currentIp.toString();
  // Names come from the devices: shown as text, never as mnemonics.
  titleLabel->SetLabelText(entry.name.empty() ? address : wxString(entry.name));
  ipValue->SetLabel(address);
  // An ONVIF-only device has no ZEB+ firmware word, LED command or snapshot by MAC.
  versionValue->SetLabel(entry.onvifOnly() ? wxString() : lanvo::formatVersion(entry.version));
  blinkLedButton->Enable(!entry.onvifOnly());
  hyperlink->SetURL(lanvo::deviceWebAddress(entry.currentIp, entry.httpPort));
  hyperlink->Show();
  forgetButton->Enable();

  // The MAC label remembers whose snapshot is shown: the same device is not fetched again.
  const wxString mac = entry.mac.toString();
  if (mac != macValue->GetLabel()) {
    macValue->SetLabel(mac);
    snapshotImage->SetBitmap(wxBitmap());
    if (!entry.onvifOnly())
      lanvo::requestSnapshot(entry.mac, kSnapshotTimeoutMs, &DetailsPanel::snapshotReplyCallback,
                             newTicket(entry.mac));
  }
}

// Wrap puts line breaks into the label itself, so the full reason has to be set again before each
// wrapping.
void DetailsPanel::showResult(const wxString& word, const wxString& reason) {
  resultValue->SetLabel(word);
  resultReason->SetLabelText(reason);
  // What is left beside the picture after 30 pixels for borders: a panel 420 wide with a picture
  // of 165 leaves 225, and the reason wraps there. At 240 only 45 would remain, and the text is
  // left unwrapped rather than broken into a very narrow column.
  const int room = GetClientSize().x - snapshotImage->GetSize().x - 30;
  if (room > 50) resultReason->Wrap(room);
  Layout();
}

void DetailsPanel::snapshotReplyCallback(void* context, const zebplus::ZebHeader&,
                                         zebplus::ZebInputStream& payload) {
  // Each request's callback comes once (reply, time-out or not sent): it owns the ticket.
  const std::unique_ptr<SnapshotTicket> ticket(static_cast<SnapshotTicket*>(context));
  const int length = payload.available();
  const std::span<const std::uint8_t> image =
      lanvo::snapshotImage({payload.skip(length), static_cast<std::size_t>(length)});
  if (image.empty()) return;  // a time-out, an error reply or no picture
  auto* event = new wxThreadEvent(wxEVT_THREAD, kSnapshotEventId);
  {
    // The event carries its own copy of the bytes; this thread's reference is gone before the
    // GUI thread can see the event (the buffer's count is not atomic).
    SnapshotReply reply{ticket->request, ticket->mac, wxMemoryBuffer(image.size())};
    reply.jpeg.AppendData(image.data(), image.size());
    event->SetPayload(reply);
  }
  auto& inbox = *static_cast<Inbox*>(ticket->inbox.get());
  std::lock_guard lock(inbox.mutex);
  if (inbox.panel == nullptr) {
    delete event;
    return;
  }
  inbox.panel->QueueEvent(event);
}

void DetailsPanel::onSnapshotReceived(wxThreadEvent& event) {
  const SnapshotReply reply = event.GetPayload<SnapshotReply>();
  // An earlier request's picture, or one of a device no longer shown: not this device's.
  if (reply.request != latestRequest || reply.mac.toString() != macValue->GetLabel()) return;
  wxMemoryInputStream in(reply.jpeg.GetData(), reply.jpeg.GetDataLen());
  wxImage image;
  if (!image.LoadFile(in, wxBITMAP_TYPE_JPEG)) return;
  const lanvo::SnapshotSize shown = lanvo::fitSnapshot(image.GetWidth(), image.GetHeight());
  if (shown.scaled) image.Rescale(shown.width, shown.height, wxIMAGE_QUALITY_HIGH);
  snapshotImage->SetSize(wxSize(shown.width, shown.height));
  snapshotImage->SetBitmap(wxBitmap(image));
}
