#pragma once
// OnvifMessages: the simulator's own WS-Discovery and device-service texts: the ProbeMatch,
// Hello and Bye a simulated ONVIF device sends, the few things it reads from a Probe, and the
// SOAP answers of its device service. Written from the message forms, independent of the
// protocol library, so that it checks the library instead of mirroring it.
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "tools/zebsim/Device.h"

namespace zebsim {

constexpr uint16_t kWsDiscoveryPort = 3702;
constexpr uint32_t kWsDiscoveryGroup = 0xEFFFFFFA;  // 239.255.255.250
// The path of the device service on the device's web port.
inline constexpr const char* kDeviceServicePath = "/onvif/device_service";

// What a device needs from a Probe: its MessageID and whether it asks for a type the
// device has (no types at all: any device).
struct ProbeRequest {
  std::string messageId;
  bool wantsDevice = true;
};
std::optional<ProbeRequest> readProbe(const std::string& text);

// "urn:uuid:..." of the device, from its MAC, the same on every start.
std::string onvifEndpoint(const Device& d);
std::string onvifXAddr(const Device& d);
// Its scopes: type, name and hardware (the type text), URL-encoded.
std::string onvifScopes(const Device& d);
std::string urlEncode(const std::string& text);
std::string newMessageId(std::mt19937& rng);

std::string probeMatch(const Device& d, const std::string& relatesTo, std::mt19937& rng);
std::string helloMessage(const Device& d, std::mt19937& rng);
std::string byeMessage(const Device& d, std::mt19937& rng);
// A hostile answer of `kind` (Device::onvifHostile) to the probe; `forgedEndpoint` is the
// endpoint a forged answer claims.
std::string hostileProbeMatch(const Device& d, const std::string& kind,
                              const std::string& relatesTo, const std::string& forgedEndpoint,
                              std::mt19937& rng);

// The device service's answer body (a SOAP envelope) to `request`, by the operation it
// names; a SOAP fault for operations it does not offer. `now` is seconds since the epoch.
std::string deviceServiceAnswer(const Device& d, const std::string& request, int64_t now,
                                bool& fault, std::string& operation);

}  // namespace zebsim
