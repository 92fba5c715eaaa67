#include "source/src/ContentSize.h"

#include <algorithm>

#include <wx/textctrl.h>

namespace {

wxChar widestOf(const wxWindow* window, const wxString& candidates) {
  wxChar widest = candidates[0];
  int widestWidth = -1;
  for (wxChar c : candidates) {
    int width = window->GetTextExtent(wxString(c)).x;
    if (width > widestWidth) {
      widestWidth = width;
      widest = c;
    }
  }
  return widest;
}

}  // namespace

wxString ContentSize::widestSample(const wxWindow* window, const wxString& pattern) {
  const wxChar digit = widestOf(window, wxS("0123456789"));
  const wxChar hexDigit = widestOf(window, wxS("0123456789abcdef"));
  wxString sample = pattern;
  sample.Replace(wxS("9"), wxString(digit));
  sample.Replace(wxS("f"), wxString(hexDigit));
  return sample;
}

int ContentSize::widestText(const wxWindow* window, const std::vector<wxString>& texts) {
  int widest = 0;
  for (const wxString& text : texts) widest = std::max(widest, window->GetTextExtent(text).x);
  return widest;
}

wxSize ContentSize::fieldFor(const wxTextCtrl* field, const wxString& text) {
  // The toolkit adds its frame and padding; the caret after the last character needs a
  // little room of its own, or the field scrolls the first digit out of sight.
  wxSize textSize = field->GetTextExtent(text);
  textSize.x += std::max(2, field->GetCharWidth() / 2);
  return field->GetSizeFromTextSize(textSize.x);
}
