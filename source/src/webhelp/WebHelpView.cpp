// The module lanvo-webhelp: the help page in the toolkit's web engine. It is a module of its
// own so that the engine and the hundred libraries under it (some 40 MB resident) are loaded
// when Help first opens, not with every window (WebHelpModule loads it).
#include <wx/webview.h>

#include "source/src/webhelp/WebHelpEntry.h"

extern "C" wxWindow* lanvoWebHelpView(wxWindow* parent, const wxString* page, int width,
                                      int height) {
  if (!wxWebView::IsBackendAvailable(wxWebViewBackendWebKit)) return nullptr;
  wxWebView* web = wxWebView::New(parent, wxID_ANY, "about:blank", wxDefaultPosition,
                                  wxSize(width, height), wxWebViewBackendWebKit, 0, "wxWebView");
  if (web != nullptr) web->SetPage(*page, wxEmptyString);
  return web;
}
