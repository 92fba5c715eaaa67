// Nine points, or the desktop's normal size, in the default family.
#include "source/src/ControlFonts.h"

#include <wx/settings.h>

wxFont ControlFonts::ninePoint() {
  return wxFont(9, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                wxEmptyString);
}

wxFont ControlFonts::normalSize(wxFontWeight weight) {
  return wxFont(wxNORMAL_FONT->GetPointSize(), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, weight,
                false, wxEmptyString);
}
