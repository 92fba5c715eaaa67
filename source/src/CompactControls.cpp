/*
 * Adds one screen-wide GTK style sheet that trims the height of entries and buttons; for other
 * toolkits install() is empty.
 */
#include "source/src/CompactControls.h"

#include <wx/defs.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void CompactControls::install() {
#ifdef __WXGTK__
  static bool installed = false;
  if (installed) return;
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return;
  // Set only once a screen was found, so a call made too early can be repeated.
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      provider,
      "entry { min-height: 0; padding-top: 2px; padding-bottom: 2px; }"
      "button { min-height: 0; padding-top: 3px; padding-bottom: 3px; }",
      -1, nullptr);
  // Application priority: the theme's sizes give way, the user's own settings still win.
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen keeps its own reference to the provider.
  g_object_unref(provider);
#endif
}
