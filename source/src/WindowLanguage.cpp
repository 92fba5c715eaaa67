#include "source/src/WindowLanguage.h"

#include <cstdlib>
#include <vector>

#include <wx/log.h>
#include <wx/translation.h>

#include "platform/Process.h"
#include "resources/EmbeddedFiles.h"
#include "source/src/devices/InstalledPath.h"
#include "source/src/devices/LanguageChoice.h"
#include "source/src/devices/Translate.h"

#ifndef LANVO_INSTALL_LOCALEDIR
#define LANVO_INSTALL_LOCALEDIR "share/locale"
#endif

namespace {

constexpr const char* kDomain = "lanvo";

std::wstring translateWithToolkit(const std::wstring& text) {
  return wxGetTranslation(wxString(text)).ToStdWstring();
}

std::wstring translatePluralWithToolkit(const std::wstring& singular, const std::wstring& plural,
                                        unsigned long n) {
  return wxGetTranslation(wxString(singular), wxString(plural), static_cast<unsigned>(n))
      .ToStdWstring();
}

// The folders holding <language>/LC_MESSAGES/lanvo.mo or <language>/lanvo.mo, besides the
// toolkit's standard ones.
std::vector<std::string> catalogFolders() {
  const std::string self = platform::process::selfExecutablePath();
  std::vector<std::string> folders;
  if (std::string installed = lanvo::installedPath(self, LANVO_INSTALL_LOCALEDIR);
      !installed.empty())
    folders.push_back(installed);
#if defined(LANVO_BUILD_TREE) && defined(LANVO_BUILD_CATALOGS)
  // Only a program of this build tree reads the build's catalogs.
  const std::string tree = std::string(LANVO_BUILD_TREE) + "/";
  if (self.compare(0, tree.size(), tree) == 0) folders.push_back(LANVO_BUILD_CATALOGS);
#endif
  return folders;
}

}  // namespace

WindowLanguage::WindowLanguage() {
  {
    wxLogNull quiet;  // a desktop language without a system locale is no error
    locale = std::make_unique<wxLocale>();
    locale->Init(wxLANGUAGE_DEFAULT, wxLOCALE_LOAD_DEFAULT);
  }
  // wxLocale::Init installed a translations object already.
  wxTranslations* translations = wxTranslations::Get();
  if (translations == nullptr) {
    translations = new wxTranslations;
    wxTranslations::Set(translations);
  }
  for (const std::string& folder : catalogFolders())
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(folder));
  translations->SetLoader(new wxFileTranslationsLoader);
  // The toolkit follows LANGUAGE only while the locale is C: where LANG names a language of
  // its own (en_US.UTF-8, LANGUAGE=de), LANGUAGE still comes first, as in gettext.
  if (const char* list = std::getenv("LANGUAGE"); list != nullptr && *list != '\0') {
    std::vector<std::string> available;
    for (const wxString& language : translations->GetAvailableTranslations(kDomain))
      available.push_back(language.utf8_string());
    if (const std::string chosen = lanvo::catalogLanguage(list, available); !chosen.empty())
      translations->SetLanguage(wxString::FromUTF8(chosen));
  }
  translations->AddCatalog(kDomain);
  lanvo::setTranslator(&translateWithToolkit);
  lanvo::setPluralTranslator(&translatePluralWithToolkit);
}

WindowLanguage::~WindowLanguage() {
  lanvo::setTranslator(nullptr);
  lanvo::setPluralTranslator(nullptr);
}

wxString WindowLanguage::catalogLanguage() {
  wxTranslations* translations = wxTranslations::Get();
  if (translations == nullptr || !translations->IsLoaded(kDomain)) return {};
  return translations->GetBestTranslation(kDomain);
}

std::string WindowLanguage::helpPagePath() {
  return lanvo::helpPagePath(catalogLanguage().utf8_string(), [](const std::string& path) {
    return !resources::embeddedFile(path).empty();
  });
}
