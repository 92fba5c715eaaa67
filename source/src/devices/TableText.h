#pragma once
// The device list as a document: header texts and rows of cell texts, written as CSV for the
// site's documentation or as an HTML table for the print preview. Lines end in "\n"; the
// caller's text stream turns them into the file's line ends.
//
// CSV: cells joined by ';', a ';' inside a cell replaced by a space, nothing quoted.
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
std::wstring htmlTableText(const TableText& table);

// The text with <, >, & and " written as character references.
std::wstring htmlEscape(std::wstring_view text);

}  // namespace lanvo
