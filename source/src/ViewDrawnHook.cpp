/*
 * Ties a callback to the draw signal of GTK's tree view: install hands GLib a heap copy, which
 * afterDraw calls and deleteCallback frees; on other platforms it does nothing.
 */
#include "source/src/ViewDrawnHook.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#ifdef __WXGTK__
namespace {

gboolean afterDraw(GtkWidget*, cairo_t*, gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return FALSE;  // the view's own drawing is complete; nothing more to stop
}

void deleteCallback(gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }

}  // namespace
#endif

void ViewDrawnHook::install(wxDataViewCtrl* view, std::function<void()> drawn) {
#ifdef __WXGTK__
  GtkWidget* tree = view->GtkGetTreeView();
  if (tree == nullptr) return;
  // G_CONNECT_AFTER runs the callback after the tree's default draw handler.
  g_signal_connect_data(tree, "draw", G_CALLBACK(afterDraw),
                        new std::function<void()>(std::move(drawn)), &deleteCallback,
                        G_CONNECT_AFTER);
#else
  (void)view;
  (void)drawn;
#endif
}
