// The Network Settings panel and the Apply command of the main window.
#include <memory>
#include <optional>
#include <vector>

#include <wx/debug.h>
#include <wx/msgdlg.h>

#include "source/src/LanvoMainWindow.h"
#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/CredentialStore.h"
#include "source/src/config/DeviceUrl.h"
#include "source/src/localnet/AdapterTable.h"
#include "source/src/localnet/DnsServers.h"

using lanvo::IpAddress;

namespace {

using Octets = std::array<wxTextCtrl*, 4>;  // one address row

constexpr int kDotKeyCode = 46;
constexpr unsigned long kMaxOctet = 255;

// An impossible state of the Apply command goes to the toolkit's assertion channel, under the
// handler's own name, and the program carries on.
void reportApplyDiagnostic(int line, const char* condition, const char* message) {
#if wxDEBUG_LEVEL
  wxOnAssert(__FILE__, line, "LanvoMainWindow::onApplyConfiguration", condition,
             wxGetTranslation(message));
#else
  (void)line, (void)condition, (void)message;
#endif
}

// Four numbers, most significant first; unset when one is missing, not a number or above 255
// (a DNS Server field has no range check, and a larger number must not spill into its
// neighbour).
IpAddress readRow(const Octets& fields) {
  std::uint32_t address = 0;
  for (const wxTextCtrl* field : fields) {
    unsigned long octet = 0;
    if (!field->GetValue().ToULong(&octet, 10) || octet > kMaxOctet) return IpAddress();
    address = address << 8 | static_cast<std::uint32_t>(octet);
  }
  return IpAddress::fromHostOrder(address);
}

// Writes the four octets with SetValue, so that the panel reacts as to typing.
void writeRow(const Octets& fields, const IpAddress& address) {
  std::uint32_t value = address.toHostOrder();
  for (std::size_t i = 0; i < fields.size(); ++i)
    fields[i]->SetValue(wxString::Format("%d", static_cast<int>(value >> (24 - 8 * i) & 0xFF)));
}

}  // namespace

void LanvoMainWindow::fillNetworkDefaults() {
  if (lanvo::adapterDhcpEnabled()) {
    methodChoice->SetSelection(0);  // no event: the constructor applies the choice next
    return;
  }
  IpAddress address = lanvo::adapterAddress();
  if (!address.isSet()) return;
  writeRow(startIpFields, IpAddress::fromHostOrder(address.toHostOrder() + 1));
  writeRow(subnetFields, lanvo::adapterMask());
  IpAddress gateway = lanvo::adapterGateway();
  if (gateway.isSet()) writeRow(gatewayFields, gateway);
  std::vector<IpAddress> dns = lanvo::dnsServers();
  if (!dns.empty()) writeRow(dnsServerFields, dns.front());
}

void LanvoMainWindow::readAddressFields(IpAddress* start, IpAddress* end, IpAddress* mask,
                                        IpAddress* gateway, IpAddress* dns) const {
  IpAddress startIp = readRow(startIpFields);
  if (start != nullptr) *start = startIp;
  if (end != nullptr) *end = startIp.isSet() ? deviceList.lastAssigned() : IpAddress();
  if (mask != nullptr) *mask = readRow(subnetFields);
  if (gateway != nullptr) *gateway = readRow(gatewayFields);
  if (dns != nullptr) *dns = readRow(dnsServerFields);
}

void LanvoMainWindow::recomputePlan() {
  IpAddress start;
  readAddressFields(&start, nullptr, nullptr, nullptr, nullptr);
  deviceList.setStartIp(start);
  refreshDeviceViews();
}

void LanvoMainWindow::onAddressFieldChanged(wxCommandEvent& event) {
  recomputePlan();
  const IpAddress& last = deviceList.lastAssigned();
  std::uint32_t value = last.toHostOrder();
  for (std::size_t i = 0; i < endIpFields.size(); ++i) {
    endIpFields[i]->ChangeValue(last.isSet() ? wxString::Format("%u", value >> (24 - 8 * i) & 0xFF)
                                             : wxString());
  }
  updateApplyState();
  event.Skip();
}

void LanvoMainWindow::onOctetKeyDown(wxKeyEvent& event) {
  if (event.GetKeyCode() != kDotKeyCode) {
    event.Skip();
    return;
  }
  // '.' never reaches the field; after a number it moves on to the next octet.
  auto* field = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
  if (field != nullptr && !field->GetValue().empty()) field->Navigate();
}

void LanvoMainWindow::onMethodChanged(wxCommandEvent& event) {
  const bool manual = methodChoice->GetSelection() == 1;
  deviceList.setManualMode(manual ? 1 : 0);
  refreshDeviceViews();
  // The box keeps the height it has with every row shown: its size fixed at construction can
  // be smaller than the realized controls need.
  if (networkSettingsSizer->IsShown(startIpSizer))
    networkSettingsSizer->SetMinSize(networkSettingsSizer->GetMinSize());
  for (wxSizer* row : {startIpSizer, endIpSizer, subnetSizer, gatewaySizer, dnsServerSizer})
    networkSettingsSizer->Show(row, manual, true);
  hintText->Show(!manual);
  settingsPanel->Layout();
  updateApplyState();
  event.Skip();
}

void LanvoMainWindow::updateApplyState() {
  if (currentRun) {
    if (!busyAnimation->IsPlaying()) {
      busyAnimation->Show();
      statusText->SetLabel(wxGetTranslation("Setting IP addresses..."));
      busyAnimation->Play();  // the GIF loops by itself
      applyButton->Disable();
      statusPanel->Layout();
    }
    return;
  }
  busyAnimation->Hide();
  applyButton->Enable(applyAllowed());
}

bool LanvoMainWindow::applyAllowed() const {
  IpAddress mask;
  readAddressFields(nullptr, nullptr, &mask, nullptr, nullptr);
  return deviceList.canApply() && (deviceList.manualMode() == 0 || mask.isSet());
}

wxDataViewColumn* LanvoMainWindow::checkColumn() const {
  for (unsigned i = 0; i < deviceListView->GetColumnCount(); ++i) {
    wxDataViewColumn* column = deviceListView->GetColumn(i);
    if (column->GetModelColumn() == LanvoModelBase::colCheck) return column;
  }
  return nullptr;
}

void LanvoMainWindow::updateSelectionSummary() {
  unsigned count = 0;
  for (std::size_t row = 0; row < deviceList.size(); ++row) {
    const lanvo::DeviceEntry& entry = deviceList.entry(row);
    if (entry.checked || !entry.newName.empty()) ++count;
  }
  headerCheckState = count == 0 ? 0 : count == deviceList.size() ? 2 : 1;
  if (wxDataViewColumn* column = checkColumn())
    column->SetBitmap(checkBoxImages[static_cast<std::size_t>(headerCheckState)]);

  if (busyAnimation->IsShown()) return;  // a run, or its result, is on display
  if (count == 1)
    statusText->SetLabel(wxGetTranslation("1 device selected"));
  else if (count > 1)
    statusText->SetLabel(wxString::Format(wxGetTranslation("%u devices selected"), count));
  else
    statusText->SetLabel(wxString());
}

int LanvoMainWindow::showMessageBox(const wxString& message, const wxString& caption, long style) {
  return wxMessageBox(message, caption, style, this);
}

void LanvoMainWindow::onApplyConfiguration(wxCommandEvent&) {
  if (!deviceList.canApply()) {
    reportApplyDiagnostic(__LINE__, "deviceList.canApply()",
                          wxTRANSLATE("No ip address range specified."));
    return;
  }
  if (currentRun) {
    reportApplyDiagnostic(__LINE__, "!currentRun",
                          wxTRANSLATE("There is already a configuration change running."));
    return;
  }

  std::unique_ptr<lanvo::ConfigJobManager> run = services.newRun();
  const bool manual = deviceList.manualMode() != 0;
  IpAddress mask;
  IpAddress gateway;
  if (manual) {
    IpAddress dns;
    readAddressFields(nullptr, nullptr, &mask, &gateway, &dns);
    if (!mask.isSet())
      reportApplyDiagnostic(__LINE__, "networkMask.valid()",
                            wxTRANSLATE("Network mask not valid."));
    run->setNetwork(mask, gateway, dns);
  }

  // The first checked address is the reference of the subnet check; each warning is asked at
  // most once per command.
  IpAddress reference;
  bool rangeAnswered = false;
  bool gatewayAnswered = false;
  auto ask = [this](const char* text) {
    return showMessageBox(wxGetTranslation(text), wxGetTranslation("Warning"),
                          wxYES_NO | wxICON_WARNING) == wxYES;
  };
  for (std::size_t row = 0; row < deviceList.size(); ++row) {
    const lanvo::DeviceEntry& entry = deviceList.entry(row);
    if (!entry.checked && entry.newName.empty()) continue;
    if (manual && entry.checked) {
      if (!rangeAnswered) {
        if (!reference.isSet()) {
          reference = entry.newIp;
        } else if (!entry.newIp.sameSubnet(reference, mask)) {
          if (!ask(wxTRANSLATE("Some of the devices will get IPs that are outside the subnet "
                               "configured. Do you want to continue?")))
            return;  // the manager and its unstarted jobs go; nothing was sent
          rangeAnswered = true;
        }
      }
      if (!gatewayAnswered && gateway.isSet() && !entry.newIp.sameSubnet(gateway, mask)) {
        if (!ask(wxTRANSLATE("Some devices are not in the same subnet as the gateway address. "
                             "Do you want to continue?")))
          return;
        gatewayAnswered = true;
      }
    }
    // A device whose login was changed logs in with the login kept for it.
    const std::optional<lanvo::DeviceCredentials> login = services.credentials->find(entry.mac);
    run->addJob(entry.checked, entry.mac, lanvo::deviceUrlParts(entry, login ? &*login : nullptr).join(),
                entry.newName, manual ? entry.newIp : IpAddress());
  }

  bool withPc = false;
  if (ownPcView != nullptr && deviceList.localEntry().checked) {
    withPc = true;
    if (!manual)
      run->requestLocalChange(IpAddress());
    else if (deviceList.localEntry().newIp.isSet())
      run->requestLocalChange(deviceList.localEntry().newIp);
  }

  currentRun = std::move(run);
  runResults.clear();  // the last run's results give way to this one's
  currentRun->startAll();
  configurationTimer.Start(withPc ? configurationPollWithPcMs : configurationPollMs,
                           wxTIMER_CONTINUOUS);
  updateApplyState();
  devicesModel->setBusy(true);  // no cell can be edited during the run
  settingsPanel->Disable();
  if (ownPcView != nullptr) ownPcView->Disable();
  runResults.update(*currentRun);  // every row of the run shows its stage from now on
  devicesModel->refreshAllRows();
}
