#include "source/src/MainApp.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/runtime/System.h"
#include "source/src/CompactControls.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/ToolkitStart.h"
#include "source/src/devices/Translate.h"

namespace {

std::wstring translateWithToolkit(const std::wstring& text) {
  return wxGetTranslation(wxString(text)).ToStdWstring();
}

std::wstring translatePluralWithToolkit(const std::wstring& singular, const std::wstring& plural,
                                        unsigned long n) {
  return wxGetTranslation(wxString(singular), wxString(plural), n).ToStdWstring();
}

}  // namespace

bool MainApp::Initialize(int& argc, wxChar** argv) {
  ToolkitStart start;
  return wxApp::Initialize(argc, argv);
}

bool MainApp::OnInit() {
  if (!wxApp::OnInit()) return false;

  locale = std::make_unique<wxLocale>();
  locale->Init(wxLANGUAGE_DEFAULT, wxLOCALE_LOAD_DEFAULT);

  wxImage::AddHandler(new wxPNGHandler);
  wxImage::AddHandler(new wxJPEGHandler);

  // Catalogs are read from the standard places; a missing "lanvo" catalog is no error, the
  // texts then show as written. wxLocale::Init installed a translations object already.
  wxTranslations* translations = wxTranslations::Get();
  if (translations == nullptr) {
    translations = new wxTranslations;
    wxTranslations::Set(translations);
  }
  translations->SetLoader(new wxFileTranslationsLoader);
  translations->AddCatalog(wxS("lanvo"));
  lanvo::setTranslator(&translateWithToolkit);
  lanvo::setPluralTranslator(&translatePluralWithToolkit);

  wxLog::EnableLogging(false);

  CompactControls::install();
  auto* window = new LanvoMainWindow(nullptr);
  window->Show();
  if (!planFile.empty())
    window->CallAfter([window, path = planFile] { window->importPlanFrom(path); });
  return true;
}

void MainApp::OnInitCmdLine(wxCmdLineParser& parser) {
  wxApp::OnInitCmdLine(parser);
  parser.AddParam(wxGetTranslation("plan file (CSV)"), wxCMD_LINE_VAL_STRING,
                  wxCMD_LINE_PARAM_OPTIONAL);
}

bool MainApp::OnCmdLineParsed(wxCmdLineParser& parser) {
  if (!wxApp::OnCmdLineParsed(parser)) return false;
  if (parser.GetParamCount() > 0) planFile = parser.GetParam(0);
  return true;
}

int MainApp::OnExit() {
  zebplus::System::terminate();
  zebplus::NetworkScanner::releaseDetailBuffers();
  lanvo::setTranslator(nullptr);
  lanvo::setPluralTranslator(nullptr);
  return wxApp::OnExit();
}
