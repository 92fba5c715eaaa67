#pragma once
// The protocols a device row answered with, in words: "ZEB+", "ONVIF" or "ZEB+, ONVIF" (the
// window's Protocol column, lanvo-cli's table). Protocol names; never translated.
#include <cstdint>
#include <string>

namespace lanvo {

// `protocols`: DeviceEntry::kZeb and DeviceEntry::kOnvif bits; "" for none.
std::string protocolText(std::uint8_t protocols);

}  // namespace lanvo
