#include "source/src/MenuBarKeys.h"

#include <wx/frame.h>
#include <wx/menu.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

#ifdef __WXGTK__
void detach(GtkWindow* window, wxMenu* menu) {
  // Each menu, and each submenu, has an accelerator group of its own on the frame.
  if (menu->m_accel != nullptr) gtk_window_remove_accel_group(window, menu->m_accel);
  for (wxMenuItem* item : menu->GetMenuItems())
    if (wxMenu* sub = item->GetSubMenu()) detach(window, sub);
}
#endif

}  // namespace

void MenuBarKeys::showOnly(wxFrame* frame) {
#ifdef __WXGTK__
  wxMenuBar* bar = frame->GetMenuBar();
  if (bar == nullptr || frame->GetHandle() == nullptr) return;
  for (std::size_t i = 0; i < bar->GetMenuCount(); ++i)
    detach(GTK_WINDOW(frame->GetHandle()), bar->GetMenu(i));
#else
  (void)frame;
#endif
}
