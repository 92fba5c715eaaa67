#include "tools/cli/ScanOutput.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "source/src/devices/ProtocolText.h"
#include "source/src/devices/TableText.h"
#include "source/src/devices/Utf8.h"
#include "source/src/devices/VersionText.h"
#include "source/src/site/SiteChanges.h"

namespace lanvo::cli {

namespace {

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

DeviceRow rowFromEntry(const DeviceEntry& entry, bool protocols) {
  DeviceRow row;
  if (protocols) row.protocols = entry.protocols;
  row.name = wideToUtf8(entry.name);
  row.type = wideToUtf8(entry.type);
  row.currentIp = entry.currentIp.toString();
  row.mac = entry.mac.toString();
  row.version = entry.onvifOnly() ? "" : formatVersion(entry.version);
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

std::string formatTable(const std::vector<DeviceRow>& rows, bool withChanges) {
  const std::size_t columns = kColumns + (withChanges ? 1 : 0);
  std::vector<std::vector<std::string>> lines;
  lines.reserve(rows.size() + 1);
  std::vector<std::string> title(kTitles.begin(), kTitles.end());
  if (withChanges) title.emplace_back("Change");
  lines.push_back(title);
  for (const DeviceRow& r : rows) {
    const auto fields = cells(r);
    std::vector<std::string> line(fields.begin(), fields.end());
    if (withChanges) line.push_back(changeWords(r.changes));
    for (std::string& cell : line) cell = printable(cell);
    lines.push_back(std::move(line));
  }
  std::vector<std::size_t> width(columns, 0);
  for (const auto& line : lines)
    for (std::size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], displayWidth(line[c]));
  const bool protocols =
      std::any_of(rows.begin(), rows.end(), [](const DeviceRow& r) { return r.protocols != 0; });

  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    std::string text;
    for (std::size_t c = 0; c < columns; ++c) {
      const std::string pad(width[c] - displayWidth(line[c]), ' ');
      if (c > 0) text += "  ";
      const bool last = c + 1 == columns && !protocols;
      text += isNumber(c) && c < kColumns ? pad + line[c] : line[c] + (last ? "" : pad);
    }
    if (protocols)
      text +=
          std::string(2, ' ') + (i == 0 ? "Protocol" : lanvo::protocolText(rows[i - 1].protocols));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  return out;
}

std::string formatCsv(const std::vector<DeviceRow>& rows, bool withChanges) {
  std::string out;
  for (std::size_t c = 0; c < kColumns; ++c) out += std::string(c ? "," : "") + kKeys[c];
  if (withChanges) out += ",changes";
  out += "\r\n";
  for (const DeviceRow& r : rows) {
    const auto line = cells(r);
    for (std::size_t c = 0; c < kColumns; ++c)
      out += (c ? "," : "") + csvField(withoutControls(line[c]));
    if (withChanges) {
      std::string tokens;
      for (const std::string& t : changeTokens(r.changes))
        tokens += (tokens.empty() ? "" : " ") + t;
      out += "," + tokens;
    }
    out += "\r\n";
  }
  return out;
}

std::string formatJson(const std::vector<DeviceRow>& rows, bool withChanges) {
  if (rows.empty()) return "[]\n";
  std::string out = "[\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto line = cells(rows[i]);
    out += "  {";
    for (std::size_t c = 0; c < kColumns; ++c) {
      out += c ? ", " : "";
      out += jsonString(kKeys[c]) + ": " + (isNumber(c) ? line[c] : jsonString(line[c]));
    }
    out += ", \"mask\": " + jsonString(rows[i].mask) +
           ", \"gateway\": " + jsonString(rows[i].gateway) +
           ", \"dhcp\": " + (rows[i].dhcp ? "true" : "false");
    if (const std::uint8_t p = rows[i].protocols; p != 0) {
      out += ", \"protocols\": [";
      if (p & DeviceEntry::kZeb) out += "\"zeb+\"";
      if (p & DeviceEntry::kOnvif)
        out += std::string(p & DeviceEntry::kZeb ? ", " : "") + "\"onvif\"";
      out += "]";
    }
    if (withChanges) {
      out += ", \"changes\": [";
      const std::vector<std::string> tokens = changeTokens(rows[i].changes);
      for (std::size_t t = 0; t < tokens.size(); ++t)
        out += (t ? ", " : "") + jsonString(tokens[t]);
      out += "]";
    }
    out += i + 1 < rows.size() ? "},\n" : "}\n";
  }
  return out + "]\n";
}

}  // namespace lanvo::cli
