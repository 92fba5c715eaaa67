#pragma once
// The device class: the category number of a device row, read from its details.
//
// Order of the sources: the capability list ("deviceCapabilities": capability 0001 gives the
// class, capability 0002 turns class 2 into 4096), then bits 15-8 of the serial number (0xFC
// gives 4), then the number of video lines ("Lines": above 1 gives 1, exactly 1 gives 2, any
// other value 5, no element 0). The local PC's row has `kWorkstationClass`.
#include <cstdint>
#include <string_view>

namespace lanvo {

class DeviceDetails;

inline constexpr std::int32_t kWorkstationClass = 0x1001;
// Class 4, the storage devices: the only class whose default login is the service user
// "techuser", so its URL carries that user name.
inline constexpr std::int32_t kServiceLoginClass = 4;

// The class from a "deviceCapabilities" text alone; 0 when it names none.
std::int32_t deviceClassFromCapabilities(std::string_view capabilities);

std::int32_t deviceClassOf(const DeviceDetails& details);

}  // namespace lanvo
