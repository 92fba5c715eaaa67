#pragma once
// Widths of texts in one window's font, each text measured once. Measuring a text through the
// toolkit lays it out (some 10 us); a rescan shows the names and types it showed before, so
// the device list's column fitting looks them up here instead of laying out every row again.
//
// GUI thread only. A change of the window's font (a theme or scale change) starts afresh.

#include <cstdint>
#include <string>
#include <unordered_map>

#include <wx/font.h>

class wxWindow;

class TextWidths {
 public:
  explicit TextWidths(const wxWindow* window) : window(window) {}

  // One pass over the texts shown now: the texts no pass since the previous one asked for
  // are forgotten at its end, once they outnumber the ones asked for, so the table holds
  // about what the list shows.
  void beginPass();
  void endPass();

  // The width of `text` in the window's font, as wxWindow::GetTextExtent measures it.
  int width(const std::wstring& text);

  // Texts laid out by the toolkit since the window was made (for tests and benchmarks).
  std::uint64_t measured() const { return measuredCount; }

 private:
  struct Known {
    int width = 0;
    std::uint32_t pass = 0;  // the last pass that asked for it
  };
  const wxWindow* window;
  wxFont font;  // the font the table's widths were measured with
  std::unordered_map<std::wstring, Known> known;
  std::uint32_t pass = 0;
  std::size_t askedThisPass = 0;
  std::uint64_t measuredCount = 0;
};
