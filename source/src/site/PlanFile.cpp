/*
 * Cuts the text into records of raw fields, lets the header decide which field index holds the
 * MAC, the address and the name, then checks each later record against that. Problems are appended
 * to the plan's errors and reading goes on; only a text without a header or a header without a MAC
 * column ends it early. A row is stored only when its cells all pass, so rows can be filled while
 * errors is not empty, and ok() tells whether the plan is whole. Reading from a path only checks
 * and loads the bytes, then hands them to the text reader.
 */
#include "source/src/site/PlanFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "source/src/devices/Utf8.h"
#include "source/src/devices/DottedQuad.h"
#include "source/src/devices/MacText.h"
#include "source/src/devices/Translate.h"

namespace lanvo {

namespace {

// The fields are kept as read, quotes resolved but blanks not trimmed; line is where the record
// starts, even when a quoted field runs over several lines.
struct Record {
  int line = 0;
  std::vector<std::string> fields;
};

// The separator of the header line: the first ',' or ';' outside quotes (',' when none).
char detectSeparator(std::string_view text) {
  bool quoted = false;
  for (char c : text) {
    // A doubled quote flips the state twice and so leaves it as it was. In "a;b",c the ';' is
    // inside quotes and the answer is ','.
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ',' || c == ';')) return c;
    if (!quoted && (c == '\n' || c == '\r')) break;
  }
  return ',';
}

// Splits the text into records; a quote that is never closed is an error at its line.
std::vector<Record> splitRecords(std::string_view text, char separator,
                                 std::vector<std::string>& errors) {
  std::vector<Record> records;
  Record current{1, {}};
  std::string field;
  int line = 1;
  bool quoted = false;
  // Tells a quoted empty field from no field at all: a text that ends in "" still yields a last
  // record although field is empty.
  bool fieldWasQuoted = false;
  int quoteLine = 0;
  auto endField = [&] {
    current.fields.push_back(field);
    field.clear();
    fieldWasQuoted = false;
  };
  auto endRecord = [&] {
    endField();
    records.push_back(std::move(current));
    // The next record is stamped with the current line, so the caller has to advance line before
    // it calls this.
    current = Record{line, {}};
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Inside quotes a doubled quote stands for one: "a""b" becomes a"b. The extra step over
        // the second quote keeps it from closing the field.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        // A line break inside quotes belongs to the field but still counts, so that the line
        // numbers of later records match the file.
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    // A quote opens a quoted field only as the field's first character; in 5"x it is ordinary
    // text.
    if (c == '"' && field.empty() && !fieldWasQuoted) {
      quoted = fieldWasQuoted = true;
      quoteLine = line;
    } else if (c == separator) {
      endField();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // the '\n' ends the record
    } else if (c == '\n' || c == '\r') {
      ++line;
      endRecord();
    } else {
      field += c;
    }
  }
  // An open quote swallows everything up to the end of the text, so the problem is reported where
  // the quote began, not where the text ends.
  if (quoted)
    errors.push_back(translated("line %1$s: %2$s", {std::to_string(quoteLine),
                                                    translated("a quoted field is never closed")}));
  // Takes the last record of a text without a final line break. After a final line break all three
  // conditions are false, and no empty record is added.
  if (!field.empty() || !current.fields.empty() || fieldWasQuoted) endRecord();
  return records;
}

// Removes spaces and tabs only; a line break from a quoted field stays.
std::string trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Works byte by byte. Header cells and translated titles both go through it, so they are compared
// in the same form. The unsigned char matters: tolower is undefined for negative values.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// An empty line is a record with one empty field, and a line of separators alone, such as ";;",
// has only empty fields; both count as blank.
bool blankRecord(const Record& r) {
  return std::all_of(r.fields.begin(), r.fields.end(),
                     [](const std::string& f) { return trim(f).empty(); });
}

// A problem of one line, in the user's language (the core's hook) as all the file's problems.
std::string at(int line, const std::string& problem) {
  // TRANSLATORS: a problem of a plan file (CSV): its line number, then the problem.
  return translated("line %1$s: %2$s", {std::to_string(line), problem});
}

// The window's column title in the user's language, as its export writes it, lower case.
std::string shownTitle(const wchar_t* title) { return lower(wideToUtf8(translate(title))); }

// The plan's own column names, and the window export's titles for the same columns (also as
// the window writes them in the user's language).
std::string columnKey(const std::string& title) {
  // Expects the title trimmed and in lower case. An empty result marks a column the reader
  // ignores.
  if (title == "mac" || title == "mac address") return "mac";
  if (title == "ip" || title == "new ip" || title == shownTitle(L"New IP")) return "ip";
  if (title == "name" || title == shownTitle(L"Name")) return "name";
  return {};
}

}  // namespace

PlanFile readPlanText(std::string_view text) {
  PlanFile plan;
  // Left in place, the byte-order mark would become part of the first title, and "mac" there would
  // not be recognized.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<Record> records = splitRecords(text, detectSeparator(text), plan.errors);

  std::size_t first = 0;
  while (first < records.size() && blankRecord(records[first])) ++first;
  if (first == records.size()) {
    plan.errors.push_back(translated(
        "the plan file is empty: it needs a header line naming the columns mac, ip and name"));
    return plan;
  }
  const Record& header = records[first];
  std::map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < header.fields.size(); ++i) {
    const std::string name = columnKey(lower(trim(header.fields[i])));
    if (name.empty()) continue;
    if (column.contains(name)) {
      plan.errors.push_back(
          at(header.line, translated("the column '%s' is named twice", {terminalText(name)})));
    } else {
      // The index of the first column with this name is kept; a second one is only reported.
      column[name] = i;
    }
  }
  if (!column.contains("mac")) {
    plan.errors.push_back(at(header.line, translated("the header has no 'mac' column")));
    return plan;
  }
  // The window's export: its first column, untitled, holds the row's check box (1 or 0), and
  // its New IP reads "automatic" for rows the DHCP mode addresses. Unticked rows are no plan.
  const bool windowExport = header.fields.size() > 1 && trim(header.fields[0]).empty();
  // Only a column titled New IP may hold the word for DHCP, in English or in the user's language.
  // Under a plain "ip" title the same word is reported as a bad address.
  const bool newIpTitle =
      column.contains("ip") && (lower(trim(header.fields[column["ip"]])) == "new ip" ||
                                lower(trim(header.fields[column["ip"]])) == shownTitle(L"New IP"));
  // The word the window's export writes for a DHCP row (the New IP column's "automatic").
  const std::string automatic = wideToUtf8(translate(L"automatic"));

  // The line of the first accepted row of each MAC. Rows with a bad cell are not entered, so a
  // correct row after a faulty one for the same MAC is no duplicate.
  std::map<MacAddress, int> seen;
  for (std::size_t r = first + 1; r < records.size(); ++r) {
    const Record& rec = records[r];
    if (blankRecord(rec)) continue;
    // This has to come before the cells are read: equal field counts keep each column index from
    // the header within the record.
    if (rec.fields.size() != header.fields.size()) {
      plan.errors.push_back(at(
          rec.line, translatedPlural("%1$s fields where the header has %2$s",
                                     "%1$s fields where the header has %2$s", header.fields.size(),
                                     {std::to_string(rec.fields.size()),
                                      std::to_string(header.fields.size())})));
      continue;
    }
    if (windowExport) {
      const std::string tick = trim(rec.fields[0]);
      // An unticked row is left out before its other cells are looked at, so their contents cause
      // no errors.
      if (tick == "0") continue;
      if (tick != "1") {
        plan.errors.push_back(
            at(rec.line, translated("the first column holds '%s' where the window's export has 1 "
                                    "or 0",
                                    {withoutControls(tick)})));
        continue;
      }
    }
    PlanRow row;
    row.line = rec.line;
    // Cleared by a bad cell instead of leaving the loop, so that one row can report its MAC,
    // address and name problems together.
    bool good = true;
    const std::string macText = trim(rec.fields[column["mac"]]);
    if (!parseMacText(macText, row.mac)) {
      plan.errors.push_back(
          at(rec.line, translated("'%s' is not a MAC address", {terminalText(macText)})));
      good = false;
    }
    if (column.contains("ip")) {
      const std::string ipText = trim(rec.fields[column["ip"]]);
      IpAddress ip;
      // No address is a valid choice: row.ip stays without a value. An address that parses but is
      // not set is refused below.
      if (ipText.empty() || (newIpTitle && (ipText == "automatic" || ipText == automatic))) {
      } else if (parseDottedQuad(ipText, ip) && ip.isSet()) {
        row.ip = ip;
      } else {
        plan.errors.push_back(
            at(rec.line, translated("'%s' is not an IPv4 address", {terminalText(ipText)})));
        good = false;
      }
    }
    if (column.contains("name")) {
      const std::string nameText = trim(rec.fields[column["name"]]);
      const bool control = hasControlCharacter(nameText);
      if (nameText.empty()) {
      } else if (canonicalUtf8(nameText) != nameText) {
        plan.errors.push_back(at(rec.line, translated("the name is not valid UTF-8")));
        good = false;
      } else if (control) {
        plan.errors.push_back(at(rec.line, translated("the name holds a control character")));
        good = false;
      } else {
        row.name = utf8ToWide(nameText);
      }
    }
    if (good) {
      if (const auto dup = seen.find(row.mac); dup != seen.end()) {
        plan.errors.push_back(
            at(rec.line, translated("%1$s is already planned on line %2$s",
                                    {row.mac.toString(), std::to_string(dup->second)})));
        continue;
      }
      seen.emplace(row.mac, rec.line);
      plan.rows.push_back(std::move(row));
    }
  }
  return plan;
}

PlanFile readPlanFile(const std::string& path) {
  PlanFile plan;
  const std::string shown = terminalText(path);
  // A FIFO or a device would block the run or never end; a spreadsheet is a plain file.
  std::error_code ec;
  // The error_code form reports a failure through ec instead of throwing.
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    plan.errors.push_back(translated("cannot read the plan file %s", {shown}));
    return plan;
  }
  if (!std::filesystem::is_regular_file(status)) {
    plan.errors.push_back(translated("the plan file %s is not a regular file", {shown}));
    return plan;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    plan.errors.push_back(translated("cannot read the plan file %s", {shown}));
    return plan;
  }
  // Asks for one byte above the limit, so that the size alone shows a file that is too large:
  // 1048576 bytes pass, 1048577 are refused, and no more than that is read.
  std::string text(kMaxPlanFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxPlanFileBytes) {
    plan.errors.push_back(translated("the plan file %s is larger than 1 MiB", {shown}));
    return plan;
  }
  // A file shorter than the buffer sets the stream's eof and fail bits as a matter of course, so
  // only bad() tells of a real read error.
  if (in.bad()) {
    plan.errors.push_back(translated("cannot read the plan file %s", {shown}));
    return plan;
  }
  return readPlanText(text);
}

}  // namespace lanvo
