/*
 * Formats a packed firmware version as three hexadecimal numbers, each padded to at least two
 * digits.
 */
#include "source/src/devices/VersionText.h"

#include <cstdio>

namespace lanvo {

std::string formatVersion(std::uint32_t version) {
  const unsigned major = (version >> 8) & 0xFF;
  const unsigned minor = version & 0xFF;
  // For 0x05635432 the two parts combine to 0x30563, and the shift leaves 0x305.
  const unsigned build = ((version >> 16) | (version & 0xF0000)) >> 8;
  char text[32];
  std::snprintf(text, sizeof text, "%02x.%02x.%02x", major, minor, build);
  return text;
}

}  // namespace lanvo
