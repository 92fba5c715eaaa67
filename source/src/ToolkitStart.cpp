#include "source/src/ToolkitStart.h"

#include <cstdlib>
#include <string_view>

ToolkitStart::ToolkitStart() {
  // GTK picks Wayland where a compositor is named, unless told to use X11.
  const char* backend = std::getenv("GDK_BACKEND");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool x11 = (backend != nullptr && std::string_view(backend).starts_with("x11")) ||
                   wayland == nullptr || *wayland == '\0';
  if (x11) noGl.emplace("GDK_GL", "disable");
}
