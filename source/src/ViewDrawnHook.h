#pragma once
// Lets code run each time a data view has drawn itself. The generic data view sends a paint
// event for its inner window; GTK's native tree view sends none to the program, so there the
// tree view's own "draw" signal stands in. GUI thread only.

#include <functional>

#include <wx/dataview.h>

class ViewDrawnHook {
 public:
  ViewDrawnHook() = delete;

  // Calls `drawn` after every draw of the native view, for as long as the view lives. Does
  // nothing where the toolkit's paint event already reaches the program.
  static void install(wxDataViewCtrl* view, std::function<void()> drawn);
};
