/*
 * Moves the keyboard focus on Tab and Shift+Tab along a list of windows that is fetched anew for
 * each lookup. The key hook climbs from the focused window through its parents until one is in the
 * list, then tries the others in turn. Without a target, the key goes on to the toolkit.
 */
#include "source/src/FocusChain.h"

namespace {

bool canTakeFocus(const wxWindow* window) {
  return window != nullptr && window->IsShownOnScreen() && window->IsEnabled() &&
         window->CanAcceptFocus();
}

}  // namespace

FocusChain::FocusChain(wxWindow* top, Chain chain_) : chain(std::move(chain_)) {
  top->Bind(wxEVT_CHAR_HOOK, &FocusChain::onCharHook, this);
}

wxWindow* FocusChain::next(const wxWindow* from, bool forward) const {
  const std::vector<wxWindow*> windows = chain();
  const int count = static_cast<int>(windows.size());
  // The focus may sit in a part of a control (a combo box's entry, a list's cell editor).
  int at = -1;
  for (const wxWindow* w = from; w != nullptr && at < 0 && !w->IsTopLevel(); w = w->GetParent()) {
    for (int i = 0; i < count; ++i)
      if (windows[static_cast<std::size_t>(i)] == w) at = i;
  }
  if (at < 0) return nullptr;
  for (int step = 1; step < count; ++step) {
    // Wraps around at both ends. Adding count avoids a negative index: with four windows, one step
    // back from 0 gives (-1 % 4 + 4) % 4 = 3.
    const int i = ((forward ? at + step : at - step) % count + count) % count;
    wxWindow* candidate = windows[static_cast<std::size_t>(i)];
    if (canTakeFocus(candidate)) return candidate;
  }
  return nullptr;
}

void FocusChain::onCharHook(wxKeyEvent& event) {
  const int modifiers = event.GetModifiers() & ~wxMOD_SHIFT;
  if (event.GetKeyCode() != WXK_TAB || modifiers != wxMOD_NONE) {
    event.Skip();
    return;
  }
  wxWindow* target = next(wxWindow::FindFocus(), !event.ShiftDown());
  if (target == nullptr) {
    event.Skip();
    return;
  }
  target->SetFocus();
}
