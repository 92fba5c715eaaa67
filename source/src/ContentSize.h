#pragma once
// Sizes of controls taken from the text they hold, measured with the control's own font on the
// running toolkit, theme and scale. The main window's layout was drawn for one platform's font
// and metrics; measuring keeps every text whole wherever the program runs.
//
// GUI thread only; the window must have been created (its font is the one measured).

#include <vector>

#include <wx/string.h>
#include <wx/window.h>

class wxTextCtrl;

class ContentSize {
 public:
  ContentSize() = delete;

  // `pattern` with every '9' replaced by the widest decimal digit and every 'f' by the widest
  // hexadecimal digit of `window`'s font: the widest text of that shape, for instance
  // "999.999.999.999" for any dotted address, "ff-ff-ff-ff-ff-ff" for any MAC address.
  static wxString widestSample(const wxWindow* window, const wxString& pattern);

  // The width of the widest of `texts` in `window`'s font.
  static int widestText(const wxWindow* window, const std::vector<wxString>& texts);

  // The size of a one-line text field that shows `text` whole, with the caret after it:
  // the field's frame and padding as the toolkit draws them, at the field's font.
  static wxSize fieldFor(const wxTextCtrl* field, const wxString& text);
};
