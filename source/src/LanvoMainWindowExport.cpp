// The main window's document tools: Export (the list as CSV), Print (a print preview of the
// list as an HTML table) and Help (the built-in help page in a window of its own).
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/mstream.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/sstream.h>
#include <wx/utils.h>
#include <wx/wfstream.h>

#include <string>

#include "platform/ReplaceFile.h"
#include "resources/EmbeddedFiles.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/WebHelpModule.h"
#include "source/src/WindowLanguage.h"

wxString LanvoMainWindow::helpPage() {
  // The page in the window's language where there is one, else the English one.
  std::span<const unsigned char> bytes = resources::embeddedFile(WindowLanguage::helpPagePath());
  return wxString::FromUTF8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool LanvoMainWindow::exportCsvTo(const wxString& path) const {
  // Replaced as a whole: a failed write (a full disk) leaves an older file as it was and no
  // half-written one; the older file keeps its permissions.
  wxMemoryOutputStream out;
  deviceListView->exportTable(out, false);
  if (out.GetLastError() != wxSTREAM_NO_ERROR) return false;
  std::string bytes(out.GetLength(), '\0');
  out.CopyTo(bytes.data(), bytes.size());
  int error = 0;
  return platform::replaceFile(std::string(path.fn_str()), bytes, error);
}

void LanvoMainWindow::onExport(wxCommandEvent& event) {
  wxFileDialog dialog(this, wxGetTranslation("Export as CSV"), wxEmptyString, "export.csv",
                      wxFileSelectorDefaultWildcardStr, wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                      wxDefaultPosition, wxDefaultSize, "filedlg");
  if (dialog.ShowModal() == wxID_OK) {
    wxString path = dialog.GetPath();
    if (!exportCsvTo(path)) {
      wxMessageBox(wxString::Format(
                       wxGetTranslation("Couldn't export list to file at location: '%s'"), path),
                   wxGetTranslation("Export failed"), wxOK | wxCENTRE, nullptr);
    }
  }
  event.Skip();
}

wxString LanvoMainWindow::printHtml() const {
  wxString html;
  wxStringOutputStream out(&html, wxConvUTF8);
  deviceListView->exportTable(out, true);
  return html;
}

void LanvoMainWindow::onPrint(wxCommandEvent& event) {
  printing->PreviewText(printHtml(), wxEmptyString);
  event.Skip();
}

wxWindow* LanvoMainWindow::createHelpView(wxWindow* parent) const {
  const wxSize size(550, 600);
  // The web engine comes with Help, from a module of its own (WebHelpModule).
  if (helpUsesWebView) {
    if (wxWindow* web = WebHelpModule::createView(parent, helpPage(), size)) return web;
  }
  // Without a web engine the toolkit's own HTML window shows the page, styles left out.
  auto* html =
      new wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, size, wxHW_DEFAULT_STYLE, "wxWebView");
  html->SetPage(helpPage());
  return html;
}

void LanvoMainWindow::onHelp(wxCommandEvent& event) {
  if (helpWindow == nullptr) {
    helpWindow = new wxFrame(this, wxID_ANY, wxGetTranslation("Help"), wxDefaultPosition,
                             wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame");
    helpWindow->SetBackgroundColour(*wxWHITE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(createHelpView(helpWindow), 1, wxEXPAND | wxALL, 10);
    // The run reports are the site's record of every run: one click away from the help.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* reports =
        new wxButton(helpWindow, wxID_ANY, wxGetTranslation("Open run reports"), wxDefaultPosition,
                     wxDefaultSize, 0, wxDefaultValidator, "runReportsButton");
    reports->Bind(wxEVT_BUTTON, &LanvoMainWindow::onOpenRunReports, this);
    buttons->Add(reports, 0, wxALIGN_CENTER_VERTICAL, 0);
    buttons->AddStretchSpacer(1);
    auto* ok = new wxButton(helpWindow, wxID_OK, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "button");
    ok->Bind(wxEVT_BUTTON, &LanvoMainWindow::onHelpOk, this);
    buttons->Add(ok, 0, wxALIGN_CENTER_VERTICAL, 0);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 15);
    helpWindow->SetAutoLayout(true);
    helpWindow->SetSizer(sizer);
    sizer->Fit(helpWindow);
    helpWindow->Centre(wxBOTH);
    helpWindow->Bind(wxEVT_CLOSE_WINDOW, &LanvoMainWindow::onHelpClose, this);
  }
  helpWindow->Show();
  helpWindow->Raise();
  event.Skip();
}

void LanvoMainWindow::onHelpOk(wxCommandEvent&) {
  helpWindow->Destroy();
  helpWindow = nullptr;
}

void LanvoMainWindow::onHelpClose(wxCloseEvent& event) {
  helpWindow = nullptr;
  event.Skip();  // the toolkit closes and destroys the frame
}
