#include "source/src/WebHelpModule.h"

#include <memory>
#include <vector>

#include <wx/dynlib.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include "platform/Process.h"
#include "source/src/devices/InstalledPath.h"
#include "source/src/webhelp/WebHelpEntry.h"

#ifndef LANVO_INSTALL_MODULEDIR
#define LANVO_INSTALL_MODULEDIR "lib/lanvo"
#endif

namespace {

constexpr const char* kModuleName = "lanvo-webhelp.so";

std::string& chosenPath() {
  static std::string path;
  return path;
}

// Loaded once; a failed load is not tried again.
LanvoWebHelpView entry() {
  static bool tried = false;
  static LanvoWebHelpView function = nullptr;
  if (tried) return function;
  tried = true;
  std::string self = platform::process::selfExecutablePath();
  std::vector<std::string> candidates;
  if (!chosenPath().empty()) candidates.push_back(chosenPath());
  candidates.push_back(WebHelpModule::besideProgram(self));
  candidates.push_back(WebHelpModule::installed(self));
  for (const std::string& path : candidates) {
    if (path.empty() || !wxFileExists(wxString::FromUTF8(path))) continue;
    wxLogNull quiet;  // a module that does not load leaves the page to the fallback
    auto library = std::make_unique<wxDynamicLibrary>(wxString::FromUTF8(path), wxDL_NOW);
    if (!library->IsLoaded()) continue;
    void* symbol = library->GetSymbol(LANVO_WEB_HELP_ENTRY);
    if (symbol == nullptr) continue;
    function = reinterpret_cast<LanvoWebHelpView>(symbol);
    library->Detach();  // stays loaded for the program's life
    break;
  }
  return function;
}

}  // namespace

wxWindow* WebHelpModule::createView(wxWindow* parent, const wxString& page, const wxSize& size) {
  LanvoWebHelpView view = entry();
  return view != nullptr ? view(parent, &page, size.x, size.y) : nullptr;
}

void WebHelpModule::setPath(const std::string& path) { chosenPath() = path; }

std::string WebHelpModule::besideProgram(const std::string& self) {
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + kModuleName;
}

std::string WebHelpModule::installed(const std::string& self) {
  return lanvo::installedPath(self, std::string(LANVO_INSTALL_MODULEDIR) + "/" + kModuleName);
}
