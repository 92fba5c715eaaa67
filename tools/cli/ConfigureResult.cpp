/*
 * Turns plan and outcome rows into text. Both table functions flatten their rows into string cells
 * and give them, with the titles, to one shared layout helper; the plan's JSON is put together
 * here, while the outcomes' JSON is left to outcomesJson. Width, control-character and JSON string
 * handling come from the scan output's helpers.
 */
#include "tools/cli/ConfigureResult.h"

#include <algorithm>

#include "tools/cli/ScanOutput.h"

namespace lanvo::cli {

namespace {

std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }

// A row may not hold more cells than there are titles, because the cell's index is used on the
// width array. Cells are measured after printable, the same form in which they are printed.
std::string table(const std::vector<std::string>& titles,
                  const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width(titles.size());
  for (std::size_t c = 0; c < titles.size(); ++c) width[c] = displayWidth(titles[c]);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c)
      width[c] = std::max(width[c], displayWidth(printable(row[c])));
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::string cell = printable(cells[c]);
      out += cell;
      // Two spaces part the columns: in a column 10 wide, a cell of 4 characters is followed by 8
      // spaces. The last cell is not padded.
      if (c + 1 < cells.size()) out += std::string(width[c] - displayWidth(cell) + 2, ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
  };
  std::string out = line(titles);
  for (const auto& row : rows) out += line(row);
  return out;
}

}  // namespace

std::string formatOutcomeTable(const std::vector<DeviceOutcome>& rows) {
  std::vector<std::vector<std::string>> cells;
  for (const DeviceOutcome& r : rows)
    cells.push_back({r.mac, orDash(r.oldIp), orDash(r.newIp), orDash(r.name),
                     r.done ? "done" : "failed: " + r.reason});
  return table({"MAC", "Old IP", "New IP", "Name", "Result"}, cells);
}

std::string formatOutcomeJson(const std::vector<DeviceOutcome>& rows) { return outcomesJson(rows); }

std::string formatPlanTable(const std::vector<PlannedDevice>& rows) {
  std::vector<std::vector<std::string>> cells;
  for (const PlannedDevice& r : rows)
    cells.push_back({r.mac, orDash(r.currentIp), orDash(r.newIp), orDash(r.name)});
  return table({"MAC", "Current IP", "New IP", "New name"}, cells);
}

std::string formatPlanJson(const std::vector<PlannedDevice>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PlannedDevice& r = rows[i];
    // The separator goes before each object but the first, so no comma trails the last one. Empty
    // fields stay "" here, without the table's dash.
    out += i ? ",\n " : "\n ";
    out += "{\"mac\": " + jsonString(r.mac) + ", \"currentIp\": " + jsonString(r.currentIp) +
           ", \"newIp\": " + jsonString(r.newIp) + ", \"name\": " + jsonString(r.name) + "}";
  }
  return out + (rows.empty() ? "]\n" : "\n]\n");
}

}  // namespace lanvo::cli
