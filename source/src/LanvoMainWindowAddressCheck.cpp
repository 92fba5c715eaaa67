// The check between Apply and the run: every new address of the final plan is asked on the
// wire before anything is sent to a device.
//
// Each round asks the addresses the plan hands out that were not asked yet; an address in use
// moves the automatic plan on, so the next round asks the new ones. Rounds that need the wire
// run on a thread of their own (the probe waits for ARP answers, a second or so), the window
// stays responsive and the status line says what is going on. The run starts only when no
// planned address is in use and the plan is still the one the user applied; otherwise the
// list shows the new plan (in-use addresses red) and the status line says why nothing was sent.
#include <wx/intl.h>

#include "source/src/LanvoMainWindow.h"

using lanvo::IpAddress;

std::vector<std::pair<lanvo::MacAddress, IpAddress>> LanvoMainWindow::planSnapshot() const {
  std::vector<std::pair<lanvo::MacAddress, IpAddress>> out;
  if (deviceList.localEntry().checked)
    out.emplace_back(deviceList.localEntry().mac, deviceList.localEntry().newIp);
  for (std::size_t row = 0; row < deviceList.size(); ++row) {
    const lanvo::DeviceEntry& e = deviceList.entry(row);
    if (e.checked) out.emplace_back(e.mac, e.newIp);
  }
  return out;
}

void LanvoMainWindow::startAddressCheck() {
  addressCheck = std::make_unique<lanvo::PlanAddressCheck>();
  planAtApply = planSnapshot();
  askNextAddresses();
}

void LanvoMainWindow::askNextAddresses() {
  std::vector<IpAddress> questions = addressCheck->questions(deviceList);
  // Addresses no link can be asked about are answered at once, here.
  while (!questions.empty() && !lanvo::needsTheWire(questions)) {
    addressCheck->record(deviceList, lanvo::wireProber()(questions, {}));
    questions = addressCheck->questions(deviceList);
  }
  if (questions.empty()) {
    finishAddressCheck();
    return;
  }
  statusText->UnsetToolTip();
  statusText->SetLabel(wxString::Format(
      wxPLURAL("Checking %u address...", "Checking %u addresses...", questions.size()),
      static_cast<unsigned>(questions.size())));
  if (!busyAnimation->IsPlaying()) {
    busyAnimation->Show();
    busyAnimation->Play();
  }
  statusPanel->Layout();
  updateApplyState();
  if (addressCheckThread.joinable()) addressCheckThread.join();  // the last round's, finished
  addressCheckThread = std::thread([this, questions, cancelled = addressCheckCancelled] {
    std::vector<lanvo::AddressAnswer> answers =
        lanvo::wireProber([cancelled] { return cancelled->load(); })(questions, {});
    if (!cancelled->load()) CallAfter([this, answers] { onAddressAnswers(answers); });
  });
}

void LanvoMainWindow::onAddressAnswers(const std::vector<lanvo::AddressAnswer>& answers) {
  if (!addressCheck) return;
  addressCheck->record(deviceList, answers);
  askNextAddresses();
}

void LanvoMainWindow::finishAddressCheck() {
  std::unique_ptr<lanvo::PlanAddressCheck> check = std::move(addressCheck);
  refreshDeviceViews();
  showEndIp();
  busyAnimation->Stop();
  busyAnimation->Hide();
  updateApplyState();

  wxString refusal;
  const std::vector<lanvo::InUseConflict> conflicts = check->conflicts(deviceList);
  if (check->noLink()) {
    refusal = wxGetTranslation(
        "The new addresses cannot be checked: no network link is up. Nothing was sent.");
  } else if (!conflicts.empty()) {
    refusal = wxString::FromUTF8(
        lanvo::translated(lanvo::kInUseFormat,
                          {conflicts[0].address.toString(), conflicts[0].answeredBy.toString()}));
    if (conflicts.size() > 1) {
      const unsigned more = static_cast<unsigned>(conflicts.size() - 1);
      // TRANSLATORS: follows "A.B.C.D is in use by MAC": more addresses that are in use.
      refusal += wxString::Format(wxPLURAL(" (and %u more)", " (and %u more)", more), more);
    }
    refusal += wxGetTranslation(". Nothing was sent.");
  } else if (planSnapshot() != planAtApply) {
    // Skipped addresses moved the plan (or the list changed meanwhile): the user sees the new
    // plan before anything is sent.
    for (const auto& [mac, address] : planAtApply) {
      if (const lanvo::MacAddress* by = deviceList.inUseBy(address)) {
        refusal = wxString::FromUTF8(lanvo::translated(lanvo::kInUseFormat,
                                                       {address.toString(), by->toString()})) +
                  wxGetTranslation(": the plan skips it. Apply again to send the new plan.");
        break;
      }
    }
    if (refusal.empty())
      refusal = wxGetTranslation("The plan changed during the check. Apply again to send it.");
  }
  if (!refusal.empty()) {
    // The status line is narrow: the whole text is also its tool tip.
    statusText->SetLabel(refusal);
    statusText->SetToolTip(refusal);
    statusPanel->Layout();
    return;
  }
  updateSelectionSummary();  // the check's text goes; the warnings and the run come next
  startConfiguration();
}

void LanvoMainWindow::stopAddressCheck() {
  addressCheckCancelled->store(true);
  if (addressCheckThread.joinable()) addressCheckThread.join();
}
