// The main window's site tools: "Import plan..." (also `lanvo FILE.csv` and a file dropped
// onto the window), "Export site report..." and "Compare with site file...", with the Change
// column that a comparison shows. The work itself is lanvo-core's (source/src/site); this
// file asks the user and shows the outcome.
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <ctime>

#include "source/src/LanvoMainWindow.h"
#include "source/src/config/RunReport.h"
#include "source/src/devices/MacAddress.h"
#include "source/src/devices/Utf8.h"
#include "source/src/site/PlanFile.h"
#include "source/src/site/SiteFile.h"
#include "source/src/site/SiteRecord.h"

namespace {

// At most this many of a bad file's problems in the message; the count tells the rest.
constexpr std::size_t kShownProblems = 10;

wxString problemsText(const std::vector<std::string>& errors) {
  wxString text;
  for (std::size_t i = 0; i < errors.size() && i < kShownProblems; ++i)
    text += wxString::FromUTF8(lanvo::withoutControls(errors[i])) + "\n";
  if (errors.size() > kShownProblems)
    text += wxString::Format(
        wxPLURAL("and %zu more problem", "and %zu more problems", errors.size() - kShownProblems),
        errors.size() - kShownProblems);
  return text;
}

std::string pathBytes(const wxString& path) { return std::string(path.fn_str()); }

// A plan file dropped anywhere on the window is imported as through the toolbar.
class PlanDropTarget : public wxFileDropTarget {
 public:
  explicit PlanDropTarget(LanvoMainWindow* window) : window(window) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
    if (files.size() != 1) return false;
    const wxString path = files[0];
    // After the drop has ended: the import may ask a question.
    window->CallAfter([w = window, path] { w->importPlanFrom(path); });
    return true;
  }

 private:
  LanvoMainWindow* window;
};

}  // namespace

void LanvoMainWindow::setUpChangeColumn() {
  // TRANSLATORS: a column title (a noun): how a device differs from the saved site file.
  wxDataViewColumn* change = deviceListView->AppendTextColumn(
      wxGetTranslation("Change"), LanvoModelBase::colChange, wxDATAVIEW_CELL_INERT,
      deviceListView->GetTextExtent(wxGetTranslation("firmware changed")).x + 24, wxALIGN_NOT,
      wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE);
  change->SetHidden(true);  // until a comparison is loaded
  devicesModel->setComparison(&comparison);
  SetDropTarget(new PlanDropTarget(this));
  deviceListView->GetMainWindow()->SetDropTarget(new PlanDropTarget(this));
}

bool LanvoMainWindow::importPlanFrom(const wxString& path) {
  const wxString caption = wxGetTranslation("Import plan");
  if (devicesModel->isBusy() || currentRun) {
    showMessageBox(wxGetTranslation("A plan cannot be imported while a configuration run is in "
                                    "progress."),
                   caption, wxOK | wxICON_INFORMATION);
    return false;
  }
  const lanvo::PlanFile file = lanvo::readPlanFile(pathBytes(path));
  if (!file.ok()) {
    showMessageBox(wxString::Format(wxGetTranslation("The plan %s was not imported:"), path) +
                       "\n\n" + problemsText(file.errors),
                   caption, wxOK | wxICON_ERROR);
    return false;
  }
  if ((lanvo::hasPlanInput(deviceList) || !planImport.empty()) &&
      showMessageBox(wxGetTranslation("The plan replaces the ticked rows, the typed addresses and "
                                      "the typed names. Import it?"),
                     caption, wxYES_NO | wxICON_QUESTION) != wxYES)
    return false;
  lanvo::clearPlanInput(deviceList);
  planImport = lanvo::PlanImport(file.rows);
  planImport.apply(deviceList);
  recomputePlan();
  showEndIp();
  updateApplyState();
  updateSelectionSummary();
  showSiteStatus();
  return true;
}

void LanvoMainWindow::siteAfterScan() {
  if (!planImport.empty() && !devicesModel->isBusy() && !currentRun &&
      planImport.apply(deviceList)) {
    deviceList.reassign();
    // After the scan's own redraw, when the view's rows are the list's again.
    CallAfter([this] {
      recomputePlan();
      showEndIp();
      updateApplyState();
      updateSelectionSummary();  // the header's check box
      showSiteStatus();
    });
  }
  if (comparedSite) {
    comparison = lanvo::compareSites(*comparedSite,
                                     lanvo::siteDevicesOf(deviceList, services.deviceInfo, {}),
                                     toolBar->GetToolToggled(toolOnvif));
    std::vector<lanvo::DeviceEntry> gone;
    for (const lanvo::SiteDevice& d : comparison.missing) {
      lanvo::DeviceEntry e;
      e.name = lanvo::utf8ToWide(d.name);
      e.type = lanvo::utf8ToWide(d.type);
      e.mac = lanvo::MacAddress::fromText(d.mac);
      e.currentIp = lanvo::IpAddress(d.ip.c_str());
      e.deviceClass = d.deviceClass;
      e.protocols = d.protocols;
      gone.push_back(std::move(e));
    }
    devicesModel->setMissing(std::move(gone));
  }
}

void LanvoMainWindow::showSiteStatus() {
  if (busyAnimation->IsShown()) return;  // a run, or its result, is on display
  wxString text;
  wxString tip;
  if (!planImport.empty()) {
    text = wxString::FromUTF8(planImport.statusText());
    const auto missing = planImport.notFound();
    if (!missing.empty()) {
      tip = wxGetTranslation("Planned, not found:");
      for (const lanvo::PlanRow* row : missing) {
        tip += "\n" + wxString::FromUTF8(row->mac.toString());
        if (row->name) tip += "  " + wxString(*row->name);
        if (row->ip) tip += "  " + wxString::FromUTF8(row->ip->toString());
      }
    }
  }
  if (comparedSite) {
    if (!text.empty()) text += "   ";
    text += wxString::FromUTF8(lanvo::comparisonSummary(comparison));
  }
  if (text.empty()) return;
  showStatus(text);
  if (tip.empty()) statusText->UnsetToolTip();
  else statusText->SetToolTip(tip);
}

bool LanvoMainWindow::exportSiteReportTo(const wxString& path, const wxString& title) {
  const lanvo::Site site =
      lanvo::siteOf(deviceList, services.deviceInfo, std::string(title.ToUTF8()),
                    lanvo::lastRunResults(lanvo::runReportFolder()), std::time(nullptr));
  const lanvo::SiteWritten written = lanvo::writeSiteFiles(pathBytes(path), site);
  if (!written.ok) {
    showMessageBox(wxString::FromUTF8(written.error), wxGetTranslation("Export failed"),
                   wxOK | wxICON_ERROR);
    return false;
  }
  return true;
}

bool LanvoMainWindow::compareWithSite(const wxString& path) {
  const lanvo::SiteRead read = lanvo::readSiteFile(pathBytes(path));
  if (!read.ok()) {
    showMessageBox(wxString::FromUTF8(read.error), wxGetTranslation("Compare with site file"),
                   wxOK | wxICON_ERROR);
    return false;
  }
  comparedSite = read.site;
  siteAfterScan();
  for (unsigned i = 0; i < deviceListView->GetColumnCount(); ++i)
    if (deviceListView->GetColumn(i)->GetModelColumn() == LanvoModelBase::colChange)
      deviceListView->GetColumn(i)->SetHidden(false);
  fitDeviceColumns();
  showSiteStatus();
  return true;
}

void LanvoMainWindow::onImportPlan(wxCommandEvent& event) {
  wxFileDialog dialog(this, wxGetTranslation("Import plan"), wxEmptyString, wxEmptyString,
                      // TRANSLATORS: file types of a file dialog: "shown name|patterns", pairs
                      // joined by |. Translate the shown names only; keep every | and pattern.
                      wxGetTranslation("Plan files (*.csv)|*.csv;*.CSV|All files|*"),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize,
                      "filedlg");
  if (dialog.ShowModal() == wxID_OK) importPlanFrom(dialog.GetPath());
  event.Skip();
}

void LanvoMainWindow::onExportReport(wxCommandEvent& event) {
  const std::string today = lanvo::localDate(std::time(nullptr));
  wxTextEntryDialog ask(this, wxGetTranslation("Site title:"),
                        wxGetTranslation("Export site report"), wxString::FromUTF8(today));
  if (ask.ShowModal() == wxID_OK) {
    wxFileDialog dialog(this, wxGetTranslation("Export site report"), wxEmptyString,
                        "site-report-" + today + ".html",
                        // TRANSLATORS: file types of a file dialog; translate the shown names only.
                        wxGetTranslation("Site reports (*.html)|*.html|All files|*"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    if (dialog.ShowModal() == wxID_OK) exportSiteReportTo(dialog.GetPath(), ask.GetValue());
  }
  event.Skip();
}

void LanvoMainWindow::onCompareSite(wxCommandEvent& event) {
  wxFileDialog dialog(this, wxGetTranslation("Compare with site file"), wxEmptyString,
                      // TRANSLATORS: file types of a file dialog; translate the shown names only.
                      wxEmptyString, wxGetTranslation("Site files (*.json)|*.json|All files|*"),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize,
                      "filedlg");
  if (dialog.ShowModal() == wxID_OK) compareWithSite(dialog.GetPath());
  event.Skip();
}
