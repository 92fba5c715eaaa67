/*
 * Builds a list row from one device's description, or nothing when the serial number's kind
 * excludes it; DeviceList::rebuildFromScan calls it per description read and restores checks and
 * typed addresses afterwards.
 */
#include "source/src/devices/DeviceEntry.h"

#include "source/src/devices/DeviceClass.h"
#include "source/src/devices/DeviceDetails.h"
#include "source/src/devices/SerialNumber.h"
#include "source/src/devices/Utf8.h"

namespace lanvo {
namespace {

// atoi's reading of a port; a number outside 0..65535 is no port rather than a wrapped one.
std::uint16_t portValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  std::uint32_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + static_cast<std::uint32_t>(text[i] - '0');
    // Testing after each digit keeps v at 65535 or less before the next multiplication, so long
    // input cannot overflow: "65536" goes from 6553 to 65536 and gives 0.
    if (v > 0xFFFF) return 0;
  }
  // Without leading digits ("-5") this is 0; "80abc" gives 80.
  return static_cast<std::uint16_t>(v);
}

}  // namespace

std::optional<DeviceEntry> DeviceEntry::fromDetails(const DeviceDetails& d) {
  SerialNumber serial = SerialNumber::parse(d.view("serialNumber"));
  if (serial.kind() == 0xFB) return std::nullopt;

  DeviceEntry e;
  std::string_view name = d.view("unitName");
  // view() is empty for a missing element and for an empty one, so both select the fallback.
  e.name = utf8ToWide(name.empty() ? d.view("unitIPAddress") : name);
  std::string_view type = d.view("deviceTypeGUI");
  e.type = utf8ToWide(type.empty() ? d.view("friendlyName") : type);
  e.currentIp = IpAddress(d.view("unitIPAddress"));
  e.version = serial.second;
  e.zebPort = portValue(d.view("ZEBPort"));
  e.httpPort = portValue(d.view("HTTPPort"));
  e.httpsPort = portValue(d.view("HTTPSPort"));
  e.mac.parse(d.view("physAddress"));
  e.deviceClass = deviceClassOf(d);
  return e;
}

}  // namespace lanvo
