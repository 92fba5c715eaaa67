// The configuration run's progress and its end: the configuration timer polls the run and
// keeps the scans coming; the first scan to finish after the run's result is known ends it.

#include "source/src/LanvoMainWindow.h"
#include "source/src/ResourceImages.h"
#include "source/src/config/ConfigJobManager.h"

using lanvo::RunResult;

void LanvoMainWindow::onConfigurationTimer(wxTimerEvent& event) {
  if (!currentRun || runResult) {  // the run ended, or its result came, while a tick was queued
    configurationTimer.Stop();
    event.Skip();
    return;
  }
  const RunResult result = currentRun->poll();
  if (ownPcResult.empty() && currentRun->localOutcome()) {
    // The own-PC list has no result column: the status line tells, until the devices'
    // progress takes it over; a failure comes back at the run's end.
    ownPcResult = wxString(lanvo::localChangeText(*currentRun->localOutcome()));
    showStatus(ownPcResult);
    statusText->SetToolTip(ownPcResult);  // the whole text, where the line is too short
    if (result == RunResult::kBusy)
      configurationTimer.Start(configurationPollWithPcMs, wxTIMER_CONTINUOUS);
  } else if (!currentRun->localChange() || currentRun->localOutcome()) {
    showRunProgress();  // while the PC's change runs, its own text stays
  }
  if (lanvo::isFinal(result)) {
    runResult = result;
    busyAnimation->SetInactiveBitmap(ResourceImages::bundle(
        lanvo::isSuccess(result) ? ResourceImage::Success : ResourceImage::Error));
    configurationTimer.Stop();
  }

  // Every tick looks again; after the result, one last scan shows the devices as they are now
  // and its timer ends the run.
  if (configurationTimer.IsRunning()) services.triggerScan();
  else startScan();
  event.Skip();
}

void LanvoMainWindow::finishRun() {
  showRunEnd();
  // A PC change that failed is what the user must read first; one that worked shows in the
  // PC's row.
  if (!ownPcResult.empty() &&
      ownPcResult != wxString(lanvo::localChangeText(lanvo::LocalChangeOutcome::kChanged))) {
    statusText->SetToolTip(runEndText() + ". " + ownPcResult);
    showStatus(ownPcResult);
  }
  ownPcResult.clear();
  busyAnimation->Stop();  // shows the result image from now on

  devicesModel->setBusy(false);
  settingsPanel->Enable();
  if (ownPcView != nullptr) ownPcView->Enable();
  updateSelectionSummary();  // the header image; the result text stays while it is shown
  statusPanel->Layout();

  const std::vector<lanvo::MacAddress> refused = refusedLogins();
  const std::vector<lanvo::MacAddress> plain = plainLoginsAsked();
  followMovedLogins();
  currentRun.reset();
  runResult.reset();
  recomputePlan();
  // Apply again, for the plan as it is now; the result stays on display until the next edit.
  applyButton->Enable(applyAllowed());
  // Asked after this handler has returned, so the run's end is complete on screen first.
  if (!refused.empty()) CallAfter([this, refused] { askForLogins(refused); });
  if (!plain.empty()) CallAfter([this, plain] { askForPlainLogins(plain); });
}
