// Each device's result of a configuration run, as the window shows and keeps it: the Result
// column and its tooltips, the Details area, the "K of N done" progress and the final text in
// the status line, the run report on disk, and the help window's way to the reports.
#include <algorithm>
#include <ctime>

#include <gtk/gtk.h>

#include "platform/Files.h"
#include "platform/Process.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/RunReport.h"

namespace {

wxString words(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// The end of a run that failed for some devices, in the form for its number of devices.
wxString runFailedForm(int total) {
  return wxPLURAL("Setting ip addresses failed for %d of %d device",
                  "Setting ip addresses failed for %d of %d devices", static_cast<unsigned>(total));
}

// The result in the user's words: the stage, and for a failure its reason after a colon.
wxString resultText(const lanvo::DeviceResult& r) { return words(r.shownText()); }

// GTK asks for a tooltip whenever the pointer rests on the list (or the keyboard asks).
gboolean queryRowToolTip(GtkWidget* widget, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                         gpointer window) {
  GtkTreeView* tree = GTK_TREE_VIEW(widget);
  GtkTreeModel* model = nullptr;
  GtkTreePath* path = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_view_get_tooltip_context(tree, &x, &y, keyboard, &model, &path, &iter))
    return FALSE;
  // The toolkit's tree model keeps the item's id in the iterator.
  const wxDataViewItem item(iter.user_data);
  auto* self = static_cast<LanvoMainWindow*>(window);
  const wxString text = self->resultToolTip(item);
  if (!text.empty()) {
    gtk_tooltip_set_text(tooltip, text.utf8_str());
    gtk_tree_view_set_tooltip_row(tree, tooltip, path);
    self->noteShownToolTip(text);
  }
  gtk_tree_path_free(path);
  return text.empty() ? FALSE : TRUE;
}

}  // namespace

void LanvoMainWindow::showStatus(const wxString& text) {
  // The run's texts carry counts and may be long: the line makes room rather than clip them.
  // (Setting the label resizes the control to the text; its parents must learn of it.)
  const int width = std::max(statusText->GetMinSize().x, statusText->GetTextExtent(text).x + 4);
  statusText->SetLabel(text);
  statusText->SetMinSize(wxSize(width, -1));
  statusText->InvalidateBestSize();
  mainPanel->Layout();
  statusPanel->Layout();
}

void LanvoMainWindow::installResultToolTips() {
  // Room from the start for the usual end of a run, so the line does not jump at the end.
  statusText->SetMinSize(
      wxSize(statusText->GetTextExtent(wxString::Format(runFailedForm(88), 88, 88)).x + 4, -1));
  statusText->InvalidateBestSize();
  devicesModel->setResults(&runResults);
  GtkWidget* tree = deviceListView->GtkGetTreeView();
  gtk_widget_set_has_tooltip(tree, TRUE);
  g_signal_connect(tree, "query-tooltip", G_CALLBACK(queryRowToolTip), this);
}

wxString LanvoMainWindow::resultToolTip(const wxDataViewItem& item) const {
  if (!item.IsOk()) return {};
  const lanvo::DeviceResult* r = devicesModel->resultOf(devicesModel->GetRow(item));
  if (r == nullptr || r->stage == lanvo::DeviceResult::Stage::kNone) return {};
  return resultText(*r);
}

void LanvoMainWindow::showDetailsResult() {
  const lanvo::DeviceResult* r = nullptr;
  const wxString mac = detailsPanel->shownMac();
  if (!mac.empty()) r = runResults.find(lanvo::MacAddress::fromText(std::string(mac.ToUTF8())));
  const bool shown = r != nullptr && r->stage != lanvo::DeviceResult::Stage::kNone;
  detailsPanel->showResult(
      shown ? wxGetTranslation(words(r->word())) : wxString(),
      shown && r->failed() ? words(lanvo::shownReason(r->reason)) : wxString());
}

void LanvoMainWindow::showRunProgress() {
  if (!currentRun) return;
  runResults.update(*currentRun);
  devicesModel->refreshAllRows();
  showDetailsResult();
  const lanvo::RunResults::Counts c = runResults.counts();
  wxString text = wxString::Format(wxGetTranslation("%d of %d done"), c.done, c.total);
  // TRANSLATORS: follows "K of N done" in the status line during a run.
  if (c.failed > 0)
    text += wxString::Format(wxPLURAL(", %d failed", ", %d failed", c.failed), c.failed);
  showStatus(text);
}

wxString LanvoMainWindow::runEndText() const {
  const lanvo::RunResults::Counts c = runResults.counts();
  if (c.failed == 0) return wxGetTranslation("Setting ip addresses finished");
  if (c.failed == c.total) return wxGetTranslation("Setting all ip addresses failed");
  return wxString::Format(runFailedForm(c.total), c.failed, c.total);
}

void LanvoMainWindow::showRunEnd() {
  showRunProgress();  // the last stages: every job is final now
  // The results are what the installer looks for now: the column comes into view.
  for (unsigned i = 0; i < deviceListView->GetColumnCount(); ++i) {
    wxDataViewColumn* column = deviceListView->GetColumn(i);
    if (column->GetModelColumn() == LanvoModelBase::colResult && devicesModel->GetCount() > 0)
      deviceListView->EnsureVisible(devicesModel->GetItem(0), column);
  }
  statusText->UnsetToolTip();
  showStatus(runEndText());
  writeRunReport();
  keepFailedRowsTicked();
}

void LanvoMainWindow::writeRunReport() {
  runReportPath.clear();
  if (!currentRun || runResults.empty()) return;
  std::vector<lanvo::DeviceOutcome> rows;
  for (const auto& [mac, job] : currentRun->jobs()) rows.push_back(lanvo::outcomeOf(*job));
  // Rows that got no job have a result but no job; their report entry comes from the row.
  for (const auto& [mac, result] : runResults.all()) {
    if (currentRun->jobs().count(mac) != 0) continue;
    std::string oldIp;
    for (std::size_t i = 0; i < deviceList.size(); ++i)
      if (deviceList.entry(i).mac == mac) oldIp = deviceList.entry(i).currentIp.toString();
    rows.push_back(lanvo::refusedOutcome(mac.toString(), oldIp, result));
  }
  const lanvo::ReportWritten written =
      lanvo::writeRunReport(lanvo::runReportFolder(), std::time(nullptr), rows);
  if (written.ok) {
    runReportPath = written.path;
    statusText->SetToolTip(
        wxString::Format(wxGetTranslation("Run report: %s"), words(written.path)));
  } else {
    // Never lost silently: the status line says so, its tooltip says why.
    showStatus(statusText->GetLabel() + wxGetTranslation("; report not saved"));
    statusText->SetToolTip(words(written.error));
  }
}

void LanvoMainWindow::keepFailedRowsTicked() {
  if (!currentRun) return;
  for (std::size_t row = 0; row < deviceList.size(); ++row) {
    const lanvo::DeviceEntry& entry = deviceList.entry(row);
    const auto job = currentRun->jobs().find(entry.mac);
    if (job == currentRun->jobs().end() || job->second->state() != lanvo::ConfigJob::kFailed)
      continue;
    const lanvo::ConfigJob& failed = *job->second;
    // A device that took its new address but failed later keeps that address on the retry;
    // one still at its old address keeps its place in the plan, as the rescan left it.
    if (!entry.checked && failed.newAddress().isSet() && !failed.dhcp() &&
        failed.newAddress() == entry.currentIp)
      deviceList.setNewIpManually(row, entry.currentIp);
    else if (!entry.checked && (failed.newAddress().isSet() || failed.dhcp()))
      deviceList.setChecked(row, true);
    if (!failed.newName().empty() && failed.newName() != entry.name)
      deviceList.setNewName(row, failed.newName());
  }
}

void LanvoMainWindow::onOpenRunReports(wxCommandEvent& event) {
  const std::string folder = lanvo::runReportFolder();
  std::string error;
  bool opened = platform::files::makeFolders(folder, error);
  if (opened) {
    if (services.openFolder) {
      opened = services.openFolder(folder);
    } else {
      // The desktop's file manager, started from an argument vector, never through a shell.
      platform::process::Process opener;
      opened = opener.start("xdg-open", {folder});
      opener.release();
    }
    if (!opened)
      error = wxGetTranslation("no file manager could be started (xdg-open)").utf8_string();
  }
  if (!opened)
    showStatus(
        wxString::Format(wxGetTranslation("Cannot open %s: %s"), words(folder), words(error)));
  event.Skip();
}
