#include "source/src/devices/DeviceEntry.h"

#include "source/src/devices/DeviceClass.h"
#include "source/src/devices/DeviceDetails.h"
#include "source/src/devices/SerialNumber.h"

namespace lanvo {
namespace {

// atoi's reading of a port; a number outside 0..65535 is no port rather than a wrapped one.
std::uint16_t portValue(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  std::uint32_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + static_cast<std::uint32_t>(text[i] - '0');
    if (v > 0xFFFF) return 0;
  }
  return static_cast<std::uint16_t>(v);
}

}  // namespace

std::optional<DeviceEntry> DeviceEntry::fromDetails(const DeviceDetails& d) {
  SerialNumber serial = SerialNumber::parse(d.text("serialNumber"));
  if (serial.kind() == 0xFB) return std::nullopt;

  DeviceEntry e;
  e.name = d.value(L"unitName");
  if (e.name.empty()) e.name = d.value(L"unitIPAddress");
  e.type = d.value(L"deviceTypeGUI");
  if (e.type.empty()) e.type = d.value(L"friendlyName");
  e.currentIp = IpAddress(d.text("unitIPAddress"));
  e.version = serial.second;
  e.zebPort = portValue(d.text("ZEBPort"));
  e.httpPort = portValue(d.text("HTTPPort"));
  e.httpsPort = portValue(d.text("HTTPSPort"));
  e.mac = MacAddress::fromText(d.text("physAddress"));
  e.deviceClass = deviceClassOf(d);
  return e;
}

}  // namespace lanvo
