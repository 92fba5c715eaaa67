#pragma once
// PlanFile: the address plan an installer brings as a spreadsheet, read from CSV. The one
// reader of plan files: `lanvo-cli configure --plan` and the window's "Import plan..." use it.
//
// RFC 4180 quoting (fields in double quotes may hold separators, line breaks and doubled
// quotes); ',' or ';' as separator, taken from the header line; UTF-8 with or without a
// byte-order mark; LF or CRLF line ends. The header names the columns `mac` (required), `ip`
// and `name` (optional) in any order, case and surrounding blanks ignored; other columns are
// ignored. The window's own CSV export is read by its column titles: "MAC" (or "MAC address")
// is `mac`, "New IP" is `ip` and "Name" is `name`; there the untitled first column is the
// row's check box, and rows with 0 in it are left out; a New IP of "automatic" (DHCP mode) is
// no address. Blank lines are skipped. Every problem is
// reported with its line number, and the reader goes on so that one run shows them all.
//
//   PlanFile plan = readPlanText("mac;ip;name\n00-1b-2c-00-00-01;10.0.0.5;Gate\n");
//   if (!plan.ok()) for (auto& e : plan.errors) std::cerr << e << "\n";
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"

namespace lanvo {

struct PlanRow {
  int line = 0;  // where the row starts in the file (1 = header)
  MacAddress mac;
  std::optional<IpAddress> ip;       // a pinned new address
  std::optional<std::wstring> name;  // a new name
};

struct PlanFile {
  std::vector<PlanRow> rows;
  // "line N: ..." in plain words, in the user's language through the core's translation hook
  // (English in lanvo-cli, which installs none).
  std::vector<std::string> errors;
  bool ok() const { return errors.empty(); }
};

PlanFile readPlanText(std::string_view text);
// Plan files are spreadsheets of a few thousand rows at most.
constexpr std::size_t kMaxPlanFileBytes = 1u << 20;
// Reads the file first; a file that cannot be read (or is no regular file, or is larger than
// kMaxPlanFileBytes) is one error without a line.
PlanFile readPlanFile(const std::string& path);

}  // namespace lanvo
