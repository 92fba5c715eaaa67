#pragma once
// Makes the toolkit's text fields and buttons as compact as the main window's layout
// expects. GTK themes give an entry at least 34 pixels of height, which at the window's
// default size of 1000 x 550 would push the Details box's lower half out of sight; other
// toolkits need nothing. Call once on the GUI thread after the toolkit started and before
// windows are created; later calls do nothing.

class CompactControls {
 public:
  CompactControls() = delete;

  static void install();
};
