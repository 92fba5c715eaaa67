#pragma once
// SerialNumber: the two hexadecimal words of a device's "serialNumber" text ("%x:%x").
//
// Bits 15-8 of the first word tell the device's kind: 0xFB marks a device that must never be
// listed, 0xFC a device of class 4. The second word is shown as the firmware version.
#include <cstdint>
#include <string_view>

namespace lanvo {

struct SerialNumber {
  std::uint32_t first = 0;
  std::uint32_t second = 0;

  // Reads "first:second" the way scanf's "%x:%x" does (leading blanks, an optional sign and
  // "0x" per word); a word that is missing or unreadable stays 0, one that overflows reads as
  // 0xFFFFFFFF.
  static SerialNumber parse(std::string_view text);

  std::uint8_t kind() const { return static_cast<std::uint8_t>((first >> 8) & 0xFF); }
};

}  // namespace lanvo
