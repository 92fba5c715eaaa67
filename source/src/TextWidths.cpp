#include "source/src/TextWidths.h"

#include <wx/window.h>

void TextWidths::beginPass() {
  const wxFont now = window->GetFont();
  if (!font.IsSameAs(now)) {
    known.clear();
    font = now;
  }
  ++pass;
  askedThisPass = 0;
}

void TextWidths::endPass() {
  if (known.size() <= 2 * askedThisPass + 64) return;
  for (auto it = known.begin(); it != known.end();) {
    if (it->second.pass != pass) it = known.erase(it);
    else ++it;
  }
}

int TextWidths::width(const std::wstring& text) {
  auto [it, added] = known.try_emplace(text);
  if (added) {
    it->second.width = window->GetTextExtent(wxString(text)).x;
    ++measuredCount;
  }
  if (it->second.pass != pass) {
    it->second.pass = pass;
    ++askedThisPass;
  }
  return it->second.width;
}
