#pragma once
// The order in which Tab and Shift+Tab move the keyboard focus through a window's controls,
// across panels and the toolbar. The toolkit moves the focus only among the children of one
// parent, in the order they were created; the main window's order (the device list, then the
// filter on the toolbar, then the Network Settings fields and Apply) crosses three parents.
//
// The chain is asked for on every key press, so controls that come and go (the own-PC list)
// or are hidden and disabled (DHCP mode, a run) are simply skipped. GUI thread only.

#include <functional>
#include <vector>

#include <wx/event.h>
#include <wx/window.h>

class FocusChain {
 public:
  using Chain = std::function<std::vector<wxWindow*>()>;

  // Handles Tab and Shift+Tab pressed anywhere inside `top` (a top-level window) while the
  // focus is in one of the chain's windows; elsewhere the toolkit's own order applies.
  FocusChain(wxWindow* top, Chain chain);

  // The window after (or before) `from` in the chain that can take the focus now, or null
  // when `from` is not in the chain.
  wxWindow* next(const wxWindow* from, bool forward) const;

 private:
  void onCharHook(wxKeyEvent& event);

  Chain chain;
};
