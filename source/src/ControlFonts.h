#pragma once
// The fonts the main window's areas give their controls: the nine-point face of the values
// and labels, and the desktop's normal size (optionally bold) for titles and the filter.
#include <wx/font.h>

class ControlFonts {
 public:
  static wxFont ninePoint();
  static wxFont normalSize(wxFontWeight weight = wxFONTWEIGHT_NORMAL);
};
