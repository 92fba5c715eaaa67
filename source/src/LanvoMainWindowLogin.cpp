// Device logins in the main window: after a run whose devices refused the login, the window
// asks once for the login they use, keeps it, and ticks exactly those devices for Apply.
#include <algorithm>

#include "source/src/DeviceLoginDialog.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/CredentialStore.h"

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
  const std::optional<lanvo::DeviceCredentials> kept = services.credentials->find(macs.front());
  const std::string user = kept ? kept->user : lanvo::defaultUserFor(firstClass);

  DeviceLoginDialog dialog(this, devices, wxString::FromUTF8(user),
                           services.credentials->canRemember());
  if (dialog.ShowModal() != wxID_OK) return;
  const lanvo::DeviceCredentials login = dialog.credentials();
  bool remembered = true;
  for (const lanvo::MacAddress& mac : macs)
    remembered = services.credentials->keep(mac, login, dialog.remember()) && remembered;

  // Apply retries exactly these devices.
  for (std::size_t row = 0; row < deviceList.size(); ++row) {
    const bool refused =
        std::find(macs.begin(), macs.end(), deviceList.entry(row).mac) != macs.end();
    if (deviceList.entry(row).checked != refused) deviceList.setChecked(row, refused);
  }
  wxCommandEvent changed(wxEVT_TEXT);
  onAddressFieldChanged(changed);
  updateSelectionSummary();
  if (!remembered) {
    statusText->SetLabel(
        wxGetTranslation("The keyring did not take the password: it is kept "
                         "until Lanvo closes."));
    statusPanel->Layout();
  }
}
