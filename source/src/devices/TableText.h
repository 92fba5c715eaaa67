#pragma once
// The device list as a document: header texts and rows of cell texts, written as CSV for the
// site's documentation or as an HTML table for the print preview. Lines end in "\n"; the
// caller's text stream turns them into the file's line ends.
//
// CSV: cells joined by ';', a ';' inside a cell replaced by a space, a control character (a
// line break in a device's name would start a new row) by '?', nothing quoted. A cell that a
// spreadsheet would run as a formula (see opensFormula) gets a leading "'", which makes it
// plain text; every other character is written as it is.
// HTML: one table without line breaks; cell and header texts are escaped (<, >, &, "), since a
// device name comes from the network and must not add markup to the preview.
#include <string>
#include <string_view>
#include <vector>

namespace lanvo {

struct TableText {
  std::vector<std::wstring> headers;
  std::vector<std::vector<std::wstring>> rows;  // each as long as headers
};

std::wstring csvText(const TableText& table);

// Whether a spreadsheet would take a cell that begins with `first` as a formula: '=', '+',
// '-' or '@'. Such a cell from a device (its name) could run a command on the reader's PC.
constexpr bool opensFormula(char32_t first) {
  return first == U'=' || first == U'+' || first == U'-' || first == U'@';
}
std::wstring htmlTableText(const TableText& table);

// The text with <, >, & and " written as character references.
std::wstring htmlEscape(std::wstring_view text);

}  // namespace lanvo
