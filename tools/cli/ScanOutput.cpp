/*
 * Turns scanned devices into DeviceRow values and prints lists of them as an aligned table, CSV or
 * JSON. rowFromEntry fills the common fields, and addNetworkSettings adds mask, gateway and DHCP
 * state, which only the JSON form prints. The three formatters take their columns from cells(), so
 * the field order is decided once, and each escapes text for its own reader: the table through
 * printable, CSV through csvField, JSON through jsonString. Nothing is kept between calls.
 */
#include "tools/cli/ScanOutput.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "source/src/devices/TableText.h"
#include "source/src/devices/Utf8.h"
#include "source/src/devices/VersionText.h"

namespace lanvo::cli {

namespace {

// One index runs through kKeys, kTitles, isNumber and cells, so a new column has to go into all of
// them at the same position. A list left too short still compiles and ends in null pointers or
// empty strings.
constexpr std::size_t kColumns = 9;
constexpr std::array<const char*, kColumns> kKeys = {"name",      "type",    "currentIp",
                                                     "mac",       "version", "httpPort",
                                                     "httpsPort", "zebPort", "deviceClass"};
constexpr std::array<const char*, kColumns> kTitles = {
    "Name", "Type", "Current IP", "MAC", "Version", "HTTP", "HTTPS", "ZEB+", "Class"};
// The numeric columns, right-aligned in the table and unquoted in JSON.
constexpr bool isNumber(std::size_t column) { return column >= 5; }

std::array<std::string, kColumns> cells(const DeviceRow& r) {
  return {r.name,
          r.type,
          r.currentIp,
          r.mac,
          r.version,
          std::to_string(r.httpPort),
          std::to_string(r.httpsPort),
          std::to_string(r.zebPort),
          std::to_string(r.deviceClass)};
}

}  // namespace

// Characters, not bytes: continuation bytes of UTF-8 do not count.
std::size_t displayWidth(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string printable(const std::string& text) { return terminalText(text); }

// The apostrophe is added before the quoting test, so in a quoted field it stands inside the
// quotes. Inner quotes are doubled: a"b,c comes out as "a""b,c".
std::string csvField(const std::string& raw) {
  const std::string text =
      !raw.empty() && opensFormula(static_cast<unsigned char>(raw[0])) ? "'" + raw : raw;
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else if (u == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      // C1 controls (U+0080 to U+009F) are escaped too: the output may go to a terminal.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned char>(text[++i]));
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

DeviceRow rowFromEntry(const DeviceEntry& entry) {
  DeviceRow row;
  row.name = wideToUtf8(entry.name);
  row.type = wideToUtf8(entry.type);
  row.currentIp = entry.currentIp.toString();
  row.mac = entry.mac.toString();
  row.version = formatVersion(entry.version);
  row.httpPort = entry.httpPort;
  row.httpsPort = entry.httpsPort;
  row.zebPort = entry.zebPort;
  row.deviceClass = entry.deviceClass;
  return row;
}

void addNetworkSettings(DeviceRow& row, const DeviceDetails& details) {
  row.mask = IpAddress(details.view("unitSubnetMask")).toString();
  row.gateway = IpAddress(details.view("unitGatewayIp")).toString();
  // atoi's reading, as the DHCP job reads the element.
  row.dhcp = std::atoi(details.text("dhcp").c_str()) > 0;
}

std::string formatTable(const std::vector<DeviceRow>& rows) {
  std::vector<std::array<std::string, kColumns>> lines;
  lines.reserve(rows.size() + 1);
  std::array<std::string, kColumns> title;
  for (std::size_t c = 0; c < kColumns; ++c) title[c] = kTitles[c];
  lines.push_back(title);
  for (const DeviceRow& r : rows) {
    auto line = cells(r);
    // Replaced before the widths are measured, so that the padding is computed from the text that
    // is really printed.
    for (std::string& cell : line) cell = printable(cell);
    lines.push_back(std::move(line));
  }
  std::array<std::size_t, kColumns> width{};
  for (const auto& line : lines)
    for (std::size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], displayWidth(line[c]));

  std::string out;
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t c = 0; c < kColumns; ++c) {
      // The subtraction cannot wrap: width[c] is the maximum over these same lines, titles
      // included. In a column 5 wide, port 80 gets three blanks in front.
      const std::string pad(width[c] - displayWidth(line[c]), ' ');
      if (c > 0) text += "  ";
      text += isNumber(c) ? pad + line[c] : line[c] + (c + 1 < kColumns ? pad : "");
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  return out;
}

std::string formatCsv(const std::vector<DeviceRow>& rows) {
  std::string out;
  for (std::size_t c = 0; c < kColumns; ++c) out += std::string(c ? "," : "") + kKeys[c];
  out += "\r\n";
  for (const DeviceRow& r : rows) {
    const auto line = cells(r);
    for (std::size_t c = 0; c < kColumns; ++c)
      out += (c ? "," : "") + csvField(withoutControls(line[c]));
    out += "\r\n";
  }
  return out;
}

std::string formatJson(const std::vector<DeviceRow>& rows) {
  if (rows.empty()) return "[]\n";
  std::string out = "[\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto line = cells(rows[i]);
    out += "  {";
    for (std::size_t c = 0; c < kColumns; ++c) {
      out += c ? ", " : "";
      // Numbers come from std::to_string and are valid JSON as they are; the texts need quoting.
      out += jsonString(kKeys[c]) + ": " + (isNumber(c) ? line[c] : jsonString(line[c]));
    }
    out += ", \"mask\": " + jsonString(rows[i].mask) +
           ", \"gateway\": " + jsonString(rows[i].gateway) +
           ", \"dhcp\": " + (rows[i].dhcp ? "true" : "false");
    out += i + 1 < rows.size() ? "},\n" : "}\n";
  }
  return out + "]\n";
}

}  // namespace lanvo::cli
