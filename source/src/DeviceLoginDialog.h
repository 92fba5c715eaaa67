#pragma once
// DeviceLoginDialog: asks once for the user name and password of the devices whose login was
// refused in a run, listing them by name and MAC address, with "Remember on this PC".
//
// With `hasSaved` (a login is kept for one of the devices) "Forget saved login" ends the
// dialog with wxID_DELETE: the window then forgets those devices' logins.
//
// Where no keyring runs, the check box is off and disabled and the dialog says that the
// password is kept only until Lanvo closes. OK is taken only for a login the devices can
// take (credentialsProblem); otherwise the reason shows in the dialog and it stays open.
// Every control takes its size from its text. GUI thread only.

#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "source/src/config/DeviceCredentials.h"
#include "source/src/devices/MacAddress.h"

class DeviceLoginDialog : public wxDialog {
 public:
  struct Device {
    std::wstring name;  // may be empty
    lanvo::MacAddress mac;
  };

  // `user`: the user name to start with. `canRemember` false: `whyNot` may name the reason.
  DeviceLoginDialog(wxWindow* parent, const std::vector<Device>& devices, const wxString& user,
                    bool canRemember, bool hasSaved = false);

  // After OK: the login as typed (UTF-8), and whether to remember it on this PC.
  lanvo::DeviceCredentials credentials() const;
  bool remember() const;

  static const char* const title;

 private:
  void onOk(wxCommandEvent& event);

  wxTextCtrl* userField = nullptr;
  wxTextCtrl* passwordField = nullptr;
  wxCheckBox* rememberBox = nullptr;
  wxStaticText* problemText = nullptr;
};
