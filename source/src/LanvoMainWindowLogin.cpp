// Device logins in the main window: after a run whose devices refused the login, the window
// asks once for the login they use, keeps it, and ticks exactly those devices for Apply. A
// device that asked for its password in plain text is asked about, once per device; only the
// devices the user allows get it, in the next run.
#include <algorithm>

#include "source/src/DeviceLoginDialog.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/CredentialStore.h"
#include "source/src/devices/Utf8.h"

std::vector<lanvo::MacAddress> LanvoMainWindow::refusedLogins() const {
  std::vector<lanvo::MacAddress> refused;
  if (!currentRun) return refused;
  for (const auto& [mac, job] : currentRun->jobs())
    if (job->failure() == lanvo::ConfigJob::Failure::kLoginRefused) refused.push_back(mac);
  return refused;
}

void LanvoMainWindow::askForLogins(const std::vector<lanvo::MacAddress>& macs) {
  if (macs.empty() || currentRun) return;  // a new run began meanwhile: it will tell
  std::vector<DeviceLoginDialog::Device> devices;
  std::int32_t firstClass = 0;
  for (const lanvo::MacAddress& mac : macs) {
    DeviceLoginDialog::Device device{L"", mac};
    for (std::size_t row = 0; row < deviceList.size(); ++row) {
      if (deviceList.entry(row).mac != mac) continue;
      device.name = deviceList.entry(row).name;
      if (devices.empty()) firstClass = deviceList.entry(row).deviceClass;
      break;
    }
    devices.push_back(device);
  }
  // Start from the user kept for the first device, else its default user.
  const std::optional<lanvo::KeptLogin> kept = services.credentials->find(macs.front());
  const std::string user = kept ? kept->login.user : lanvo::defaultUserFor(firstClass);
  bool hasSaved = false;
  for (const lanvo::MacAddress& mac : macs)
    hasSaved = hasSaved || services.credentials->find(mac).has_value();

  DeviceLoginDialog dialog(this, devices, wxString::FromUTF8(user),
                           services.credentials->canRemember(), hasSaved);
  const int answer = dialog.ShowModal();
  if (answer == wxID_DELETE) {
    for (const lanvo::MacAddress& mac : macs) forgetLogin(mac);
    return;
  }
  if (answer != wxID_OK) return;
  const lanvo::DeviceCredentials login = dialog.credentials();
  bool remembered = true;
  for (const lanvo::MacAddress& mac : macs) {
    // Kept with where the device is now: found elsewhere later, it is asked about first.
    lanvo::KeptLogin keptLogin{login, {}, {}};
    for (std::size_t row = 0; row < deviceList.size(); ++row) {
      if (deviceList.entry(row).mac != mac) continue;
      keptLogin.address = deviceList.entry(row).currentIp.toString();
      keptLogin.type = lanvo::wideToUtf8(deviceList.entry(row).type);
      break;
    }
    remembered = services.credentials->keep(mac, keptLogin, dialog.remember()) && remembered;
  }

  tickDevices(macs, true);  // Apply retries exactly these devices
  if (!remembered) {
    statusText->SetLabel(
        wxGetTranslation("The keyring did not take the password: it is kept "
                         "until Lanvo closes."));
    statusPanel->Layout();
  }
}

void LanvoMainWindow::tickDevices(const std::vector<lanvo::MacAddress>& macs, bool only) {
  for (std::size_t row = 0; row < deviceList.size(); ++row) {
    const bool wanted =
        std::find(macs.begin(), macs.end(), deviceList.entry(row).mac) != macs.end();
    if (wanted ? !deviceList.entry(row).checked : only && deviceList.entry(row).checked)
      deviceList.setChecked(row, wanted);
  }
  wxCommandEvent changed(wxEVT_TEXT);
  onAddressFieldChanged(changed);
  updateSelectionSummary();
}

std::vector<lanvo::MacAddress> LanvoMainWindow::plainLoginsAsked() const {
  std::vector<lanvo::MacAddress> asked;
  if (!currentRun) return asked;
  for (const auto& [mac, job] : currentRun->jobs())
    if (job->failure() == lanvo::ConfigJob::Failure::kPlainLoginRefused) asked.push_back(mac);
  return asked;
}

void LanvoMainWindow::askForPlainLogins(const std::vector<lanvo::MacAddress>& macs) {
  if (macs.empty() || currentRun) return;  // a new run began meanwhile: it will tell
  std::vector<lanvo::MacAddress> allowed;
  for (const lanvo::MacAddress& mac : macs) {
    wxString name;
    for (std::size_t row = 0; row < deviceList.size(); ++row) {
      if (deviceList.entry(row).mac != mac) continue;
      const lanvo::DeviceEntry& entry = deviceList.entry(row);
      name = entry.name.empty() ? wxString(entry.currentIp.toString()) : wxString(entry.name);
      break;
    }
    const wxString question = wxString::Format(
        wxGetTranslation("%s (%s) asks for its password in plain text, which anyone on the "
                         "network can read. Send it anyway?"),
        name, wxString(mac.toString()));
    if (showMessageBox(question, wxGetTranslation("Plain-text password"),
                       wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) == wxYES)
      allowed.push_back(mac);
  }
  if (allowed.empty()) return;
  plainLoginAllowed.insert(allowed.begin(), allowed.end());
  // Ticked too (the run's failed rows stay ticked anyway); a login asked for beside stays.
  tickDevices(allowed, false);
}

void LanvoMainWindow::forgetLogin(const lanvo::MacAddress& mac) {
  std::string error;
  if (services.credentials->forget(mac, &error)) {
    statusText->SetLabel(wxString::Format(wxGetTranslation("The saved login of %s was forgotten."),
                                          wxString(mac.toString())));
  } else {
    statusText->SetLabel(
        wxString::Format(wxGetTranslation("The keyring did not forget the login of %s: %s"),
                         wxString(mac.toString()), wxString::FromUTF8(error)));
  }
  statusPanel->Layout();
}

void LanvoMainWindow::onForgetLogin(wxCommandEvent&) {
  const wxString mac = detailsPanel->shownMac();
  if (mac.empty()) return;
  forgetLogin(lanvo::MacAddress::fromText(std::string(mac.ToUTF8())));
}

void LanvoMainWindow::followMovedLogins() {
  if (!currentRun) return;
  std::vector<std::pair<lanvo::MacAddress, std::string>> moved;
  for (const auto& [mac, job] : currentRun->jobs()) {
    if (job->state() != lanvo::ConfigJob::kDone) continue;
    const std::optional<lanvo::KeptLogin> kept = services.credentials->find(mac);
    if (!kept || kept->address.empty() || deviceList.rowsPerMac(mac) != 1) continue;
    for (std::size_t row = 0; row < deviceList.size(); ++row) {
      if (deviceList.entry(row).mac != mac) continue;
      const std::string address = deviceList.entry(row).currentIp.toString();
      if (address != kept->address) moved.emplace_back(mac, address);
      break;
    }
  }
  if (moved.empty()) return;
  if (loginLookupThread.joinable()) loginLookupThread.join();
  std::shared_ptr<lanvo::CredentialStore> store = services.credentials;
  loginLookupThread = std::thread([store, moved] {
    for (const auto& [mac, address] : moved) store->moved(mac, address);
  });
}
