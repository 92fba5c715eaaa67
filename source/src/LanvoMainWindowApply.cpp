// The Network Settings panel and the Apply command of the main window.
#include <memory>
#include <optional>
#include <vector>

#include <wx/debug.h>
#include <wx/msgdlg.h>

#include "source/src/LanvoMainWindow.h"
#include "source/src/config/ApplyWarnings.h"
#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/CredentialStore.h"
#include "source/src/config/PlanJobs.h"
#include "source/src/devices/Utf8.h"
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
  IpAddress mask;
  IpAddress gateway;
  readAddressFields(&start, nullptr, &mask, &gateway, nullptr);
  // The subnet's own, broadcast and gateway addresses are never planned.
  deviceList.setNetwork(mask, gateway);
  deviceList.setStartIp(start);
  refreshDeviceViews();
}

void LanvoMainWindow::showEndIp() {
  const IpAddress& last = deviceList.lastAssigned();
  std::uint32_t value = last.toHostOrder();
  for (std::size_t i = 0; i < endIpFields.size(); ++i) {
    endIpFields[i]->ChangeValue(last.isSet() ? wxString::Format("%u", value >> (24 - 8 * i) & 0xFF)
                                             : wxString());
  }
}

void LanvoMainWindow::onAddressFieldChanged(wxCommandEvent& event) {
  recomputePlan();
  showEndIp();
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
  deviceList.setAddressMode(manual ? lanvo::AddressMode::kManual : lanvo::AddressMode::kDhcp);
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
      statusText->UnsetToolTip();
      statusText->SetLabel(wxGetTranslation("Setting IP addresses..."));
      busyAnimation->Play();  // the GIF loops by itself
      applyButton->Disable();
      statusPanel->Layout();
    }
    return;
  }
  if (addressCheck || loginLookupRunning) {
    applyButton->Disable();  // the animation and the status line belong to the check
    return;
  }
  busyAnimation->Hide();
  applyButton->Enable(applyAllowed());
  // A plan blocked by an address that cannot be handed out says why, on the button.
  const wxString why = conflictSummary();
  applyButton->SetToolTip(why.empty() ? wxString() : why);
}

wxString LanvoMainWindow::conflictSummary() const {
  if (deviceList.addressMode() == lanvo::AddressMode::kDhcp) return {};
  IpAddress mask;
  IpAddress gateway;
  readAddressFields(nullptr, nullptr, &mask, &gateway, nullptr);
  const lanvo::ApplyWarnings check = lanvo::applyWarnings(deviceList, mask, gateway);
  wxString text;
  for (const lanvo::PlanConflict& c : check.conflicts) {
    const char* reason = "";
    switch (c.reason) {
      case lanvo::AddressConflict::kShared:
        reason = wxTRANSLATE("New IP %s is given to another device too");
        break;
      case lanvo::AddressConflict::kNetworkAddress:
        reason = wxTRANSLATE("New IP %s is the network address of the subnet");
        break;
      case lanvo::AddressConflict::kBroadcastAddress:
        reason = wxTRANSLATE("New IP %s is the broadcast address of the subnet");
        break;
      case lanvo::AddressConflict::kGatewayAddress:
        reason = wxTRANSLATE("New IP %s is the gateway's address");
        break;
      case lanvo::AddressConflict::kInUse: reason = wxTRANSLATE("New IP %s is in use by %s"); break;
      default: reason = wxTRANSLATE("New IP %s cannot be used"); break;
    }
    if (!text.empty()) text += "\n";
    const lanvo::MacAddress* by = deviceList.inUseBy(c.address);
    text += c.reason == lanvo::AddressConflict::kInUse && by != nullptr
                ? wxString::Format(wxGetTranslation(reason), c.address.toString(), by->toString())
                : wxString::Format(wxGetTranslation(reason), c.address.toString());
  }
  return text;
}

bool LanvoMainWindow::applyAllowed() const {
  IpAddress mask;
  IpAddress gateway;
  readAddressFields(nullptr, nullptr, &mask, &gateway, nullptr);
  if (deviceList.addressMode() == lanvo::AddressMode::kManual && !mask.isSet()) return false;
  // A plan that is only blocked by addresses that cannot be handed out keeps Apply enabled:
  // Apply then refuses and says why.
  return deviceList.canApply() ||
         !lanvo::applyWarnings(deviceList, mask, gateway).conflicts.empty();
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
  headerCheckState = count == 0                   ? HeaderCheck::kNone
                     : count == deviceList.size() ? HeaderCheck::kAll
                                                  : HeaderCheck::kSome;
  if (wxDataViewColumn* column = checkColumn())
    column->SetBitmap(checkBoxImages[static_cast<std::size_t>(headerCheckState)]);

  if (busyAnimation->IsShown()) return;  // a run, or its result, is on display
  statusText->UnsetToolTip();            // a refused check's text goes with its tip
  if (count > 0)
    statusText->SetLabel(
        wxString::Format(wxPLURAL("%u device selected", "%u devices selected", count), count));
  else statusText->SetLabel(wxString());
}

int LanvoMainWindow::showMessageBox(const wxString& message, const wxString& caption, long style) {
  return wxMessageBox(message, caption, style, this);
}

void LanvoMainWindow::onApplyConfiguration(wxCommandEvent&) {
  if (currentRun) {
    reportApplyDiagnostic(__LINE__, "!currentRun",
                          wxTRANSLATE("There is already a configuration change running."));
    return;
  }
  if (addressCheck) return;  // the button is disabled while the addresses are checked
  IpAddress mask;
  IpAddress gateway;
  if (deviceList.addressMode() == lanvo::AddressMode::kManual)
    readAddressFields(nullptr, nullptr, &mask, &gateway, nullptr);
  // Refused before anything else: addresses the plan cannot hand out, or nothing to do.
  const lanvo::ApplyWarnings check = lanvo::applyWarnings(deviceList, mask, gateway);
  if (refuseApply(check)) return;
  // New addresses go to devices only after the wire has been asked about them.
  if (deviceList.addressMode() == lanvo::AddressMode::kManual) {
    startAddressCheck();
    return;
  }
  startConfiguration();
}

bool LanvoMainWindow::refuseApply(const lanvo::ApplyWarnings& check) {
  if (!check.conflicts.empty()) {
    showMessageBox(conflictSummary(), wxGetTranslation("Apply Configuration"), wxOK | wxICON_ERROR);
    return true;
  }
  if (check.nothingToApply) {
    reportApplyDiagnostic(__LINE__, "deviceList.canApply()",
                          wxTRANSLATE("No ip address range specified."));
    return true;
  }
  return false;
}

void LanvoMainWindow::startConfiguration() {
  const bool manual = deviceList.addressMode() == lanvo::AddressMode::kManual;
  IpAddress mask;
  IpAddress gateway;
  IpAddress dns;
  if (manual) readAddressFields(nullptr, nullptr, &mask, &gateway, &dns);

  // Ask, then hand the plan to the core: every check is lanvo::applyWarnings.
  const lanvo::ApplyWarnings check = lanvo::applyWarnings(deviceList, mask, gateway);
  if (refuseApply(check)) return;
  if (check.maskMissing)
    reportApplyDiagnostic(__LINE__, "networkMask.valid()", wxTRANSLATE("Network mask not valid."));
  for (const lanvo::ApplyQuestion question : check.questions) {
    const char* text = question == lanvo::ApplyQuestion::kOutsideSubnet
                           ? wxTRANSLATE(
                                 "Some of the devices will get IPs that are outside the subnet "
                                 "configured. Do you want to continue?")
                           : wxTRANSLATE(
                                 "Some devices are not in the same subnet as the gateway address. "
                                 "Do you want to continue?");
    if (showMessageBox(wxGetTranslation(text), wxGetTranslation("Warning"),
                       wxYES_NO | wxICON_WARNING) != wxYES)
      return;  // nothing was created or sent
  }
  if (services.credentials->remembers()) {
    startLoginLookup();
    return;
  }
  launchRun();
}

void LanvoMainWindow::startLoginLookup() {
  if (loginLookupThread.joinable()) loginLookupThread.join();
  loginLookupRunning = true;
  updateApplyState();
  statusText->SetLabel(wxGetTranslation("Looking up the saved device logins..."));
  statusPanel->Layout();
  std::shared_ptr<lanvo::CredentialStore> store = services.credentials;
  loginLookupThread = std::thread([this, store] {
    store->loadRemembered();  // a refusal holds for this run: nothing remembered is sent
    CallAfter([this] { finishLoginLookup(); });
  });
}

void LanvoMainWindow::finishLoginLookup() {
  if (loginLookupThread.joinable()) loginLookupThread.join();
  loginLookupRunning = false;
  statusText->SetLabel(wxString());
  if (currentRun) return;
  launchRun();
}

std::optional<lanvo::DeviceCredentials> LanvoMainWindow::loginToSend(
    const lanvo::DeviceEntry& row, std::map<lanvo::MacAddress, bool>& asked) {
  const std::optional<lanvo::KeptLogin> kept = services.credentials->find(row.mac);
  if (!kept) return std::nullopt;
  const std::string address = row.currentIp.toString();
  const std::string type = lanvo::wideToUtf8(row.type);
  wxString why;
  if (deviceList.rowsPerMac(row.mac) > 1)
    why = wxGetTranslation("another device reports the same MAC address");
  else if (!kept->address.empty() && kept->address != address)
    why = wxString::Format(wxGetTranslation("its login was saved when it was at %s"),
                           wxString::FromUTF8(kept->address));
  else if (!kept->type.empty() && kept->type != type)
    why = wxString::Format(wxGetTranslation("its login was saved for a %s"),
                           wxString::FromUTF8(kept->type));
  if (why.empty()) return kept->login;
  auto answer = asked.find(row.mac);
  if (answer == asked.end()) {
    const wxString name = row.name.empty() ? wxString(address) : wxString(row.name);
    const wxString question = wxString::Format(
        wxGetTranslation("%s (%s) at %s may not be the device whose login was saved: %s. Send "
                         "the saved password anyway?"),
        name, wxString(row.mac.toString()), wxString(address), why);
    const bool send = showMessageBox(question, wxGetTranslation("Saved login"),
                                     wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) == wxYES;
    answer = asked.emplace(row.mac, send).first;
  }
  if (!answer->second) return std::nullopt;
  return kept->login;
}

void LanvoMainWindow::launchRun() {
  const bool manual = deviceList.addressMode() == lanvo::AddressMode::kManual;
  IpAddress mask;
  IpAddress gateway;
  IpAddress dns;
  if (manual) readAddressFields(nullptr, nullptr, &mask, &gateway, &dns);

  std::unique_ptr<lanvo::ConfigJobManager> run = services.newRun();
  // A device whose login was changed logs in with the login kept for it.
  std::map<lanvo::MacAddress, bool> asked;
  lanvo::addPlanJobs(*run, deviceList, mask, gateway, dns,
                     [&](const lanvo::DeviceEntry& row) { return loginToSend(row, asked); });
  // A password goes in plain text only to the devices the user allowed it for, in this run.
  for (const auto& [mac, job] : run->jobs())
    job->setPlainLoginAllowed(plainLoginAllowed.count(mac) > 0);
  plainLoginAllowed.clear();

  bool withPc = false;
  if (ownPcView != nullptr && deviceList.localEntry().checked) {
    withPc = true;
    if (!manual) run->requestLocalChange(IpAddress());
    else if (deviceList.localEntry().newIp.isSet())
      run->requestLocalChange(deviceList.localEntry().newIp, deviceList.localEntry().currentIp,
                              deviceList.localEntry().mac);
  }

  currentRun = std::move(run);
  runResults.clear();  // the last run's results give way to this one's
  runResult.reset();
  ownPcResult.clear();
  // The PC's change runs beside the window; the timer looks for its end at the short period
  // and, once it has ended, polls the run at the long one.
  currentRun->startAll();
  configurationTimer.Start(configurationPollMs, wxTIMER_CONTINUOUS);
  updateApplyState();
  if (withPc) {
    statusText->SetLabel(wxGetTranslation("Changing this PC's address..."));
  } else if (const std::vector<lanvo::PlannedHandover> handovers =
                 lanvo::plannedHandovers(deviceList);
             !handovers.empty()) {
    // Addresses that moving devices give up are checked only once free: the run says so,
    // briefly on the narrow status line and each in full in its tool tip.
    wxString notes;
    for (const lanvo::PlannedHandover& h : handovers)
      notes += (notes.empty() ? "" : "\n") + wxString::FromUTF8(lanvo::handoverText(h));
    statusText->SetLabel(
        handovers.size() == 1
            ? wxString::Format(wxGetTranslation("Setting IP addresses... %s is checked once free"),
                               wxString::FromUTF8(handovers[0].address.toString()))
            : wxString::Format(wxPLURAL("Setting IP addresses... %u address is checked once free",
                                        "Setting IP addresses... %u addresses are checked once "
                                        "free",
                                        handovers.size()),
                               static_cast<unsigned>(handovers.size())));
    statusText->SetToolTip(notes);
    statusPanel->Layout();
  }
  devicesModel->setBusy(true);  // no cell can be edited during the run
  settingsPanel->Disable();
  if (ownPcView != nullptr) ownPcView->Disable();
  runResults.update(*currentRun);  // every row of the run shows its stage from now on
  fitDeviceColumns();              // the Result column takes its room
  devicesModel->refreshAllRows();
}
