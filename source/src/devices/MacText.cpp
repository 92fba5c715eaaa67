/*
 * Reads the text left to right, one group per pass, into a local array that reaches the caller
 * only after the last check.
 */
#include "source/src/devices/MacText.h"

namespace lanvo {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool parseMacText(std::string_view text, MacAddress& out) {
  MacAddress::Bytes bytes{};
  std::size_t pos = 0;
  char separator = 0;
  for (int group = 0; group < 6; ++group) {
    if (group > 0) {
      if (pos >= text.size()) return false;
      const char c = text[pos];
      if (c != '-' && c != ':') return false;
      // The first separator read fixes the one the others must match; 0 means none read yet.
      if (separator != 0 && c != separator) return false;
      separator = c;
      ++pos;
    }
    int value = 0, digits = 0;
    // Takes up to three digits so that a third one is seen and refused: "1b2" stops with `digits`
    // at 3.
    while (pos < text.size() && digits < 3 && hexValue(text[pos]) >= 0) {
      value = value * 16 + hexValue(text[pos]);
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 2) return false;
    bytes[static_cast<std::size_t>(group)] = static_cast<std::uint8_t>(value);
  }
  if (pos != text.size()) return false;
  MacAddress mac(bytes);
  if (mac.isZero()) return false;
  out = mac;
  return true;
}

}  // namespace lanvo
