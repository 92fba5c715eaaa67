#pragma once
// An ONVIF device heard in a scan window by WS-Discovery (a ProbeMatch to the window's Probe,
// or a Hello announced during the window), as NetworkScanner::getOnvifDevices publishes it.
// Devices are told apart by their endpoint reference; the values are the device's own words,
// URL-decoded where they come from scopes, and bounded in length.
#include <array>
#include <cstdint>
#include <string>

namespace zebplus::types {

struct OnvifDevice {
  std::string endpoint;       // wsa:EndpointReference/Address, e.g. "urn:uuid:..."
  std::string name;           // scope onvif://www.onvif.org/name/..., decoded ("" if none)
  std::string hardware;       // scope onvif://www.onvif.org/hardware/..., decoded
  std::string xaddr;          // the first http(s) address of XAddrs, e.g. the device service
  std::uint32_t address = 0;  // IPv4 of that XAddr, network order (else the sender's)
  std::uint16_t port = 0;     // its TCP port (80 when the URL names none)
  std::uint32_t sender = 0;   // the IPv4 the answer came from, network order
  std::string types;          // the d:Types list as sent (QNames with their namespaces)
  std::uint32_t metadataVersion = 0;
  bool announced = false;  // heard by Hello only (no ProbeMatch in the window)
  // The hardware address the PC's neighbour table holds for `address` at the window's end
  // (a device on a link of the PC); all zero when unknown (behind a router).
  std::array<std::uint8_t, 6> mac{};
};

}  // namespace zebplus::types
