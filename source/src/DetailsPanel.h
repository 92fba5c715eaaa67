#pragma once
// The Details area of the main window: the shown device's name, snapshot, IP, MAC and version,
// its result of the last run, the link to its web page and the Blink LED button.
//
// The window tells it which device to show (or none) and the words of that device's result;
// the panel fetches the snapshot itself. The MAC label doubles as the cache of whose snapshot
// is on display: showing the same device again sends no second request. What Blink LED does
// stays with the window, which knows the selected row; it binds blinkButton(), and
// forgetLoginButton() ("Forget saved login" of the device shown).
//
// Each snapshot request carries a ticket of its own (its number and the MAC it went to): a
// reply is shown only while its request is the latest one and its MAC is the one on display,
// so a slow device's late picture never appears under the next device's name. Replies are
// matched to requests by command word and an 8-bit sequence only, and earlier requests are
// not cancelled, so the ticket is what ties a picture to a device.
//
// GUI thread only, except snapshotReplyCallback. The tickets reach the panel through a shared
// inbox that the destructor closes, so a late reply never reaches a freed panel.
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/button.h>
#include <wx/generic/statbmpg.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "protocol/packet/ResponseCallback.h"
#include "source/src/devices/DeviceEntry.h"

class DetailsPanel : public wxPanel {
 public:
  // `defaultLink`: where the link points until a device is shown.
  DetailsPanel(wxWindow* parent, const wxString& defaultLink);
  ~DetailsPanel() override;

  // Shows `entry` and asks for its snapshot unless it is the device already shown.
  void showDevice(const lanvo::DeviceEntry& entry);
  // Shows no device: empty values, no picture, no link.
  void clear();
  // The shown device's result word and, for a failure, the reason in full (wrapped to the
  // room beside the snapshot); empty texts: no result.
  void showResult(const wxString& word, const wxString& reason);
  // The MAC address of the device shown, as the MAC label reads; empty when none is.
  wxString shownMac() const { return macValue->GetLabel(); }

  wxButton* blinkButton() const { return blinkLedButton; }
  // "Forget saved login" of the device shown; the window binds it.
  wxButton* forgetLoginButton() const { return forgetButton; }
  // Puts Forget saved login and Blink LED one above the other instead of side by side, for a
  // window that would otherwise be wider than its screen (long translations at a large scale).
  void stackButtons();
  bool buttonsStacked() const { return buttonRow->GetOrientation() == wxVERTICAL; }
  // The panel's controls that the keyboard visits, in order.
  std::vector<wxWindow*> keyboardOrder() const { return {hyperlink, forgetButton, blinkLedButton}; }

  // The snapshot reply, on the protocol worker thread (context: the request's ticket, which
  // it frees): queues a copy of the JPEG image with the ticket's request number and MAC to
  // the panel, or nothing for a reply without one.
  static void snapshotReplyCallback(void* context, const zebplus::ZebHeader& header,
                                    zebplus::ZebInputStream& payload);

 private:
  friend class WindowProbe;  // the GUI tests read the controls

  struct Inbox;
  // A new ticket for the latest request, to `mac`; owned by the request's callback.
  void* newTicket(const lanvo::MacAddress& mac);
  // The image of a snapshot reply arrived: shown fitted to the box when it answers the latest
  // request and the MAC shown.
  void onSnapshotReceived(wxThreadEvent& event);

  std::shared_ptr<Inbox> inbox;
  std::uint64_t latestRequest = 0;  // the number of the latest snapshot request

  wxStaticText* titleLabel;
  wxGenericStaticBitmap* snapshotImage;
  wxStaticText* ipLabel;
  wxStaticText* ipValue;
  wxStaticText* macLabel;
  wxStaticText* macValue;
  wxStaticText* versionLabel;
  wxStaticText* versionValue;
  wxStaticText* resultLabel;
  wxStaticText* resultValue;   // the last run's result word of the shown device
  wxStaticText* resultReason;  // why it failed, in full, below the values
  wxHyperlinkCtrl* hyperlink;
  wxButton* forgetButton;
  wxButton* blinkLedButton;
  wxBoxSizer* buttonRow;
};
