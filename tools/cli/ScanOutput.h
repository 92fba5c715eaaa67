#pragma once
// ScanOutput: the device rows of one scan as text, in the three forms of `lanvo-cli scan`:
// an aligned table for a terminal, CSV (RFC 4180, header line first) and a JSON array.
// Pure functions over plain rows, so that they are tested without a network.
//
// Every form has the same fields in the same order; the JSON keys and the CSV header are
//   name type currentIp mac version httpPort httpsPort zebPort deviceClass
// JSON rows also carry what a configuration run compares against, so that a script can tell
// whether a device already has the settings it wants: mask gateway dhcp.
#include <cstdint>
#include <string>
#include <vector>

#include "source/src/devices/DeviceDetails.h"
#include "source/src/devices/DeviceEntry.h"

namespace lanvo::cli {

// One device as printed: texts in UTF-8, the version as the window shows it.
struct DeviceRow {
  std::string name;
  std::string type;
  std::string currentIp;
  std::string mac;
  std::string version;
  std::uint16_t httpPort = 0;
  std::uint16_t httpsPort = 0;
  std::uint16_t zebPort = 0;
  std::int32_t deviceClass = 0;
  // As the device reports them ("unitSubnetMask", "unitGatewayIp", "dhcp"), read as the
  // configuration run reads them: an absent or unreadable address is 0.0.0.0, DHCP is on when
  // the number is above 0. JSON only.
  std::string mask = "0.0.0.0";
  std::string gateway = "0.0.0.0";
  bool dhcp = false;
};

DeviceRow rowFromEntry(const DeviceEntry& entry);
// Fills the row's mask, gateway and DHCP state from the device's description.
void addNetworkSettings(DeviceRow& row, const DeviceDetails& details);

// Columns padded to their widest cell (in characters), two blanks apart, numbers right-aligned.
// Control and invisible format characters of device texts are shown as '?' so that no device
// can drive the terminal or shift the columns.
std::string formatTable(const std::vector<DeviceRow>& rows);
std::string formatCsv(const std::vector<DeviceRow>& rows);
std::string formatJson(const std::vector<DeviceRow>& rows);

// The cell helpers behind the three forms, shared with the other listings of lanvo-cli.
std::size_t displayWidth(const std::string& text);  // characters of UTF-8 text
std::string printable(const std::string& text);     // for a terminal (terminalText)
std::string csvField(const std::string& text);  // quoted when it needs to be; "'" before a formula
std::string jsonString(const std::string& text);  // a quoted JSON string

}  // namespace lanvo::cli
