#pragma once
// What the toolkit loads while it starts, kept to what the window needs. GDK on X11 opens the
// display's OpenGL driver while it opens the display, only to choose visuals for GL drawing;
// nothing in the window draws with GL, and Mesa's driver (with LLVM) alone holds some 50 MB
// resident. While a ToolkitStart lives, GDK's GL is off (GDK_GL=disable, unless the user set
// GDK_GL); GDK reads the variable once, at its start, and it is gone again for the processes
// the program starts later. Under Wayland GDK loads GL only on demand: nothing is changed.
//
// Live it around wxEntryStart (or wxApp::Initialize), before other threads run.
#include <optional>

#include "platform/ScopedEnvironment.h"

class ToolkitStart {
 public:
  ToolkitStart();

 private:
  std::optional<platform::ScopedEnvironment> noGl;
};
