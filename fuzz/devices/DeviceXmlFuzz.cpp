// Fuzz target over a device description as the device list reads it: any bytes through the
// details map (the flat element scan), the element texts the application reads, and the
// device row made from them. A description comes from any host on the LAN.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "source/src/devices/DeviceDetails.h"
#include "source/src/devices/DeviceEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A block of exactly the input's size, so a read past its end is caught.
  std::vector<char> bytes(data, data + size);
  const std::string_view xml(bytes.data(), bytes.size());
  lanvo::DeviceDetails details = lanvo::DeviceDetails::fromXml(xml);
  static constexpr std::string_view kNames[] = {
      "friendlyName", "unitName",      "deviceType",         "deviceTypeGUI", "serialNumber",
      "physAddress",  "unitIPAddress", "unitSubnetMask",     "unitGatewayIp", "ZEBPort",
      "HTTPPort",     "HTTPSPort",     "deviceCapabilities", "Lines",         "dhcp"};
  const auto map = details.toMap();
  for (std::string_view name : kNames) {
    const bool has = details.has(name);
    if (!has && !details.view(name).empty()) std::abort();
    (void)details.value(std::wstring(name.begin(), name.end()));
  }
  if (map.size() > size) std::abort();  // every element takes at least one byte
  (void)lanvo::DeviceEntry::fromDetails(details);
  // Reuse of the same object for the next description, as the device list does.
  details.assign(xml.substr(size / 2));
  (void)lanvo::DeviceEntry::fromDetails(details);
  return 0;
}
