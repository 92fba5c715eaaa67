#pragma once
// The window's language: the toolkit's locale and the "lanvo" catalog in the language the
// desktop asks for, and the core's translation hook wired to it. The program (MainApp) and
// the GUI tests set it up the same way.
//
// The language is LANGUAGE's first entry with a catalog (gettext's order, also under
// LANG=C.UTF-8), else the toolkit's choice from LC_ALL / LC_MESSAGES / LANG. Catalogs are
// read from <prefix>/<localedir> of the installed program, from this build's po/ folder when
// the program runs from the build tree, and from the toolkit's standard places; never from a
// folder the environment names (the window may run as root). Without a catalog the texts
// show as written.
//
// One object at a time, made on the GUI thread after the toolkit has started and before the
// window; it lives as long as the window (texts looked up later are looked up in it too).
#include <memory>
#include <string>

#include <wx/intl.h>
#include <wx/string.h>

class WindowLanguage {
 public:
  WindowLanguage();
  ~WindowLanguage();  // the core's hook speaks English again
  WindowLanguage(const WindowLanguage&) = delete;
  WindowLanguage& operator=(const WindowLanguage&) = delete;

  // The language of the catalog in use ("de"), "" when the texts show as written.
  static wxString catalogLanguage();

  // The help page (a path of the embedded resources) for the window's language.
  static std::string helpPagePath();

 private:
  std::unique_ptr<wxLocale> locale;
};
