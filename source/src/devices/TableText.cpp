/*
 * Turns a header row and rows of cell texts into one string, as semicolon-separated lines or as a
 * single HTML table. Both writers emit the headers first, then the rows in their order, and pass
 * each cell through their format's own clean-up. Row lengths are not compared with the header's,
 * so a short row simply yields fewer cells.
 */
#include "source/src/devices/TableText.h"

#include "source/src/devices/Utf8.h"

namespace lanvo {
namespace {

void appendCsvLine(std::wstring& out, const std::vector<std::wstring>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += L';';
    const std::wstring& cell = cells[i];
    // Looks at the cell's first character before any replacement, and guards the header line as
    // well: "=1;2" is written as "'=1 2".
    if (!cell.empty() && opensFormula(static_cast<char32_t>(cell[0]))) out += L'\'';
    for (wchar_t c : cell)
      out += c == L';' ? L' ' : isControlCharacter(static_cast<char32_t>(c)) ? L'?' : c;
  }
  out += L'\n';
}

}  // namespace

std::wstring csvText(const TableText& table) {
  std::wstring out;
  appendCsvLine(out, table.headers);
  for (const auto& row : table.rows) appendCsvLine(out, row);
  return out;
}

std::wstring htmlEscape(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'&': out += L"&amp;"; break;
      case L'"': out += L"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::wstring htmlTableText(const TableText& table) {
  std::wstring out =
      L"<html><body><table width=\"99%\" border=\"3\" cellspacing=\"0\" "
      L"style=\"border-collapse:collapse;\"><tr>";
  for (const auto& h : table.headers) out += L"<th nowrap>" + htmlEscape(h) + L"</th>";
  out += L"</tr>";
  for (const auto& row : table.rows) {
    out += L"<tr>";
    for (const auto& cell : row) out += L"<td>" + htmlEscape(cell) + L"</td>";
    out += L"</tr>";
  }
  out += L"</table></body></html>";
  return out;
}

}  // namespace lanvo
