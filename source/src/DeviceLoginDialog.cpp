// The dialog that asks for a device login after a run whose devices refused it.
#include "source/src/DeviceLoginDialog.h"

#include "source/src/AccessibleNames.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

namespace {

constexpr int kGap = 6;            // between related controls
constexpr int kBorder = 12;        // around the dialog's content
constexpr int kMaxListedRows = 8;  // more devices scroll
// Counted in widths of the letter M, so ordinary text of more characters than this usually fits.
constexpr int kTextWidthChars = 28;

// The MAC address is part of the line even for a named device, which keeps devices of the same
// name apart. Without a name it stands alone, with no brackets.
wxString deviceLine(const DeviceLoginDialog::Device& device) {
  const wxString mac = device.mac.toString();
  if (device.name.empty()) return mac;
  return wxString(device.name) + "  (" + mac + ")";
}

}  // namespace

const char* const DeviceLoginDialog::title = wxTRANSLATE("Device login");

DeviceLoginDialog::DeviceLoginDialog(wxWindow* parent, const std::vector<Device>& devices,
                                     const wxString& user, bool canRemember, bool hasSaved)
    : wxDialog(parent, wxID_ANY, wxGetTranslation(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  auto* content = new wxBoxSizer(wxVERTICAL);

  auto* intro = new wxStaticText(
      this, wxID_ANY,
      devices.size() == 1
          ? wxGetTranslation("This device refused the login:")
          : wxString::Format(wxPLURAL("This %zu device refused the login:",
                                      "These %zu devices refused the login:", devices.size()),
                             devices.size()));
  content->Add(intro, 0, wxBOTTOM, kGap);

  wxArrayString lines;
  for (const Device& device : devices) lines.Add(deviceLine(device));
  auto* list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, lines, wxLB_SINGLE);
  // As many rows as there are devices, up to a few; the rest scrolls.
  const int rows = std::min<int>(static_cast<int>(devices.size()), kMaxListedRows);
  const int rowHeight = list->GetCharHeight() + kGap;
  list->SetMinSize(wxSize(-1, rows * rowHeight + kGap));
  AccessibleNames::labelFrom(list, intro);
  content->Add(list, 0, wxEXPAND | wxBOTTOM, kBorder);

  content->Add(new wxStaticText(this, wxID_ANY,
                                wxGetTranslation("Enter the user name and password they use:")),
               0, wxBOTTOM, kGap);
  auto* fields = new wxFlexGridSizer(2, kGap, kGap);
  fields->AddGrowableCol(1);
  const int fieldWidth = GetTextExtent(wxString('M', kTextWidthChars)).GetWidth();
  auto* userLabel = new wxStaticText(this, wxID_ANY, wxGetTranslation("&User name:"));
  fields->Add(userLabel, 0, wxALIGN_CENTER_VERTICAL);
  userField = new wxTextCtrl(this, wxID_ANY, user);
  AccessibleNames::labelFrom(userField, userLabel);
  userField->SetMinSize(wxSize(fieldWidth, -1));
  fields->Add(userField, 1, wxEXPAND);
  auto* passwordLabel = new wxStaticText(this, wxID_ANY, wxGetTranslation("&Password:"));
  fields->Add(passwordLabel, 0, wxALIGN_CENTER_VERTICAL);
  passwordField = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_PASSWORD);
  AccessibleNames::labelFrom(passwordField, passwordLabel);
  passwordField->SetMinSize(wxSize(fieldWidth, -1));
  fields->Add(passwordField, 1, wxEXPAND);
  content->Add(fields, 0, wxEXPAND | wxBOTTOM, kGap);

  rememberBox = new wxCheckBox(this, wxID_ANY, wxGetTranslation("&Remember on this PC"));
  content->Add(rememberBox, 0, wxBOTTOM, kGap);
  if (!canRemember) {
    rememberBox->Disable();
    auto* note = new wxStaticText(this, wxID_ANY,
                                  wxGetTranslation("No keyring is running on this PC: the password "
                                                   "is kept only until Lanvo closes."));
    note->Wrap(fieldWidth * 3 / 2);
    content->Add(note, 0, wxBOTTOM, kGap);
  }

  problemText = new wxStaticText(this, wxID_ANY, wxEmptyString);
  problemText->Hide();
  content->Add(problemText, 0, wxBOTTOM, kGap);

  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(content, 1, wxEXPAND | wxALL, kBorder);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  if (hasSaved) {
    auto* forget = new wxButton(this, wxID_DELETE, wxGetTranslation("&Forget saved login"));
    buttons->Add(forget, 0, wxALIGN_CENTER_VERTICAL);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_DELETE); }, wxID_DELETE);
  }
  buttons->AddStretchSpacer();
  buttons->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_VERTICAL);
  outer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kBorder);
  SetSizerAndFit(outer);
  CentreOnParent();

  Bind(wxEVT_BUTTON, &DeviceLoginDialog::onOk, this, wxID_OK);
  // The user name is usually known (the default); the password is what is asked for.
  passwordField->SetFocus();
}

// Both texts are passed on exactly as typed, spaces included; onOk checks this same value before
// the dialog can end with OK.
lanvo::DeviceCredentials DeviceLoginDialog::credentials() const {
  return {userField->GetValue().utf8_string(), passwordField->GetValue().utf8_string()};
}

bool DeviceLoginDialog::remember() const {
  return rememberBox->IsEnabled() && rememberBox->IsChecked();
}

void DeviceLoginDialog::onOk(wxCommandEvent& event) {
  const std::string problem = lanvo::credentialsProblem(credentials());
  if (problem.empty()) {
    event.Skip();  // the dialog's own OK handling ends it
    return;
  }
  problemText->SetLabel(wxString::FromUTF8(problem));
  // The label is set anew first, since wrapping changes its text. The width leaves out the border
  // on both sides: 400 pixels of client area give 376 for the message.
  problemText->Wrap(GetClientSize().GetWidth() - 2 * kBorder);
  problemText->Show();
  // The message now needs room of its own, so the dialog is resized around it before the controls
  // are laid out.
  GetSizer()->Fit(this);
  Layout();
}
