// The configuration run's progress and its end: the configuration timer polls the run and
// keeps the scans coming; the scan that follows the run's result ends it.
#include <wx/animate.h>

#include "source/src/LanvoMainWindow.h"
#include "source/src/ResourceImages.h"
#include "source/src/config/ConfigJobManager.h"

namespace {

// The animation control's label is never shown: it carries the run's result from the
// configuration timer to the scan timer that ends the run.
constexpr const char* kSuccessMarker = "success";
constexpr const char* kErrorMarker = "error";

// The run's folded result (ConfigJobManager::poll).
constexpr int kNothingStarted = 0;
constexpr int kBusy = 1;
constexpr int kSucceeded = 4;
constexpr int kFailed = 5;

}  // namespace

void LanvoMainWindow::onConfigurationTimer(wxTimerEvent& event) {
  if (!currentRun) {  // the run ended while a tick was queued
    configurationTimer.Stop();
    event.Skip();
    return;
  }
  const int result = currentRun->poll();
  showRunProgress();
  if (result == kNothingStarted || result == kSucceeded) {
    busyAnimation->SetInactiveBitmap(ResourceImages::bitmap(ResourceImage::Success));
    busyAnimation->SetLabel(kSuccessMarker);
    configurationTimer.Stop();
  } else if (result == kFailed) {
    busyAnimation->SetLabel(kErrorMarker);
    busyAnimation->SetInactiveBitmap(ResourceImages::bitmap(ResourceImage::Error));
    configurationTimer.Stop();
  } else {
    wxASSERT(result == kBusy);
  }

  // Every tick looks again; after the result, one last scan shows the devices as they are now
  // and its timer ends the run.
  if (configurationTimer.IsRunning())
    services.triggerScan();
  else
    startScan();
  event.Skip();
}

void LanvoMainWindow::finishRun() {
  showRunEnd();
  busyAnimation->Stop();  // shows the result image from now on

  devicesModel->setBusy(false);
  settingsPanel->Enable();
  if (ownPcView != nullptr) ownPcView->Enable();
  updateSelectionSummary();  // the header image; the result text stays while it is shown
  statusPanel->Layout();

  const std::vector<lanvo::MacAddress> refused = refusedLogins();
  currentRun.reset();
  recomputePlan();
  // Apply again, for the plan as it is now; the result stays on display until the next edit.
  applyButton->Enable(applyAllowed());
  // Asked after this handler has returned, so the run's end is complete on screen first.
  if (!refused.empty()) CallAfter([this, refused] { askForLogins(refused); });
}
