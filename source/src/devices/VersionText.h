#pragma once
// The firmware version of a device as the lists and the details show it, from the second word
// of its serial number (DeviceEntry::version). Shared by the window and the headless tool so
// both show the same text. Pure function; any thread.
//
//   formatVersion(0x05605432) == "54.32.05"
//   formatVersion(0x05635432) == "54.32.305"   // bits 19-16 widen the third number
#include <cstdint>
#include <string>

namespace lanvo {

// "%02x.%02x.%02x" of (v >> 8) & 0xFF, v & 0xFF and ((v >> 16) | (v & 0xF0000)) >> 8: the
// third number is bits 31-24 with bits 19-16 above them.
std::string formatVersion(std::uint32_t version);

}  // namespace lanvo
