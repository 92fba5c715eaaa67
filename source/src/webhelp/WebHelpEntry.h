#pragma once
// The one function the module lanvo-webhelp exports, by this name, for WebHelpModule: a web
// view of `parent` showing the HTML text `page` at the given size, or null where the web
// engine is not available.
#include <wx/string.h>
#include <wx/window.h>

#define LANVO_WEB_HELP_ENTRY "lanvoWebHelpView"

extern "C" {
using LanvoWebHelpView = wxWindow* (*)(wxWindow* parent, const wxString* page, int width,
                                       int height);
wxWindow* lanvoWebHelpView(wxWindow* parent, const wxString* page, int width, int height);
}
