#include "source/src/MainApp.h"

#include <wx/image.h>
#include <wx/log.h>

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/runtime/System.h"
#include "source/src/CompactControls.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/ToolkitStart.h"
#include "source/src/WindowLanguage.h"

bool MainApp::Initialize(int& argc, wxChar** argv) {
  ToolkitStart start;
  return wxApp::Initialize(argc, argv);
}

bool MainApp::OnInit() {
  // Before the command line is read, so that its help is in the user's language too. A
  // missing "lanvo" catalog is no error: the texts then show as written.
  language = std::make_unique<WindowLanguage>();
  if (!wxApp::OnInit()) return false;

  wxImage::AddHandler(new wxPNGHandler);
  wxImage::AddHandler(new wxJPEGHandler);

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
  language.reset();
  return wxApp::OnExit();
}
