#pragma once
// The help page's web view from the module lanvo-webhelp, loaded the first time Help opens
// and kept until the program ends (the engine's libraries cannot be unloaded safely).
//
// The module is looked for beside the running program (a build tree), then where the
// program's installation puts it (PREFIX/LIBDIR/lanvo beside PREFIX/BINDIR). Only those two
// places, never a path from the environment: the window may run as root.
//
// GUI thread only.
#include <string>

#include <wx/string.h>
#include <wx/window.h>

class WebHelpModule {
 public:
  WebHelpModule() = delete;

  // The web view showing `page`, or null where the module or the engine is missing (the
  // caller then shows the page without the engine).
  static wxWindow* createView(wxWindow* parent, const wxString& page, const wxSize& size);

  // Tests whose program lies elsewhere name the module's file; before the first createView.
  static void setPath(const std::string& path);

  // Where the module is looked for, in order, for a program at `self`.
  static std::string besideProgram(const std::string& self);
  static std::string installed(const std::string& self);
};
