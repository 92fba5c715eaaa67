#pragma once
// MenuBarKeys: a menu bar whose items show their keys ("Print Ctrl+P"), to the eye and to a
// screen reader, while the window's accelerator table alone handles them.
//
// On GTK a menu item's key is also a GTK accelerator of the frame. The toolkit gives a key to
// the focused control first and to the accelerators after: the frame's accelerator table and
// the menu's accelerator would both run the command, and where the focused control takes the
// key for itself (the list's Ctrl+P and Ctrl+F) only the table sees it. So the menus' keys are
// shown, and their accelerators detached from the frame. Elsewhere this does nothing. GUI
// thread only; call after the frame took the menu bar.

class wxFrame;

class MenuBarKeys {
 public:
  MenuBarKeys() = delete;

  static void showOnly(wxFrame* frame);
};
