// The list as a CSV file and as the print preview's HTML table.
#include <gtest/gtest.h>

#include "source/src/devices/TableText.h"

namespace lanvo {
namespace {

// A table without rows, shared by the tests. The first column has no title, yet it still needs its
// separator and its cell.
const TableText header{{L"", L"Name", L"Type", L"Current IP", L"New IP"}, {}};

TEST(TableText, EmptyListGivesTheHeaderOnly) {
  EXPECT_EQ(csvText(header), L";Name;Type;Current IP;New IP\n");
  EXPECT_EQ(htmlTableText(header),
            L"<html><body><table width=\"99%\" border=\"3\" cellspacing=\"0\" "
            L"style=\"border-collapse:collapse;\"><tr><th nowrap></th><th nowrap>Name</th>"
            L"<th nowrap>Type</th><th nowrap>Current IP</th><th nowrap>New IP</th></tr>"
            L"</table></body></html>");
}

// Each semicolon becomes one space in the CSV, so "x;;y" keeps its width as "x  y" and the line
// still has five fields. Quotes and angle brackets pass through unchanged there.
TEST(TableText, CsvReplacesSemicolonsHtmlEscapesMarkup) {
  TableText t = header;
  t.rows = {{L"1", L"Cam 1", L"Dome", L"192.168.0.10", L"192.168.0.20"},
            {L"0", L"A;B", L"x;;y", L"10.0.0.1", L""},
            {L"0", L"<b>\"Gate\" & yard</b>", L"Box", L"10.0.0.2", L"automatic"}};
  EXPECT_EQ(csvText(t),
            L";Name;Type;Current IP;New IP\n"
            L"1;Cam 1;Dome;192.168.0.10;192.168.0.20\n"
            L"0;A B;x  y;10.0.0.1;\n"
            L"0;<b>\"Gate\" & yard</b>;Box;10.0.0.2;automatic\n");
  std::wstring html = htmlTableText(t);
  // Semicolons have no special role in HTML and must stay, and an empty field still gets its cell.
  EXPECT_NE(html.find(L"<tr><td>0</td><td>A;B</td><td>x;;y</td><td>10.0.0.1</td><td></td></tr>"),
            std::wstring::npos);
  EXPECT_NE(html.find(L"<td>&lt;b&gt;&quot;Gate&quot; &amp; yard&lt;/b&gt;</td>"),
            std::wstring::npos);
  EXPECT_EQ(html.find(L"<b>"), std::wstring::npos) << "no markup from a device name";
  EXPECT_EQ(html.find(L'\n'), std::wstring::npos);
  // The closing tags are 22 characters long, so this pins the exact end of the text.
  EXPECT_EQ(html.substr(html.size() - 22), L"</table></body></html>");
}

// A spreadsheet runs a cell that begins with = + - @; a line break in a device's name would
// start a row of its own. Everything else is written as it is.
TEST(TableText, CsvDefusesFormulasAndControlCharactersOnly) {
  TableText t = header;
  t.rows = {{L"0", L"=cmd|' /C calc'!A0", L"+1", L"-1", L"@SUM(A1)"},
            {L"1", L"Gate\nnorth\r", L"Box\x1b[2J", L"\x85x\x7f", L"a=b"},
            {L"0", L"Caf\u00e9 \u202e\u200b", L"x'y\"z", L"", L"10.0.0.1"}};
  EXPECT_EQ(csvText(t),
            L";Name;Type;Current IP;New IP\n"
            L"0;'=cmd|' /C calc'!A0;'+1;'-1;'@SUM(A1)\n"
            L"1;Gate?north?;Box?[2J;?x?;a=b\n"
            L"0;Caf\u00e9 \u202e\u200b;x'y\"z;;10.0.0.1\n");
}

}  // namespace
}  // namespace lanvo
