/*
 * Reads a serial number text from left to right with one shared position: a hexadecimal word, a
 * colon, a second word. Parsing stops at the first part that does not fit and keeps what was read
 * until then.
 */
#include "source/src/devices/SerialNumber.h"

namespace lanvo {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One scanf-style "%x" at `pos`; false when no digit was read.
bool readHex(std::string_view s, std::size_t& pos, std::uint32_t& out) {
  while (pos < s.size() && isBlank(s[pos])) ++pos;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  // The prefix is skipped only when a digit follows; otherwise the 0 is read as the number and the
  // x ends it.
  if (pos + 1 < s.size() && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X') &&
      pos + 2 < s.size() && hexDigit(s[pos + 2]) >= 0)
    pos += 2;
  std::uint64_t v = 0;
  bool any = false;
  for (; pos < s.size() && hexDigit(s[pos]) >= 0; ++pos) {
    any = true;
    v = v * 16 + static_cast<std::uint64_t>(hexDigit(s[pos]));
    if (v > 0xFFFFFFFFull) v = 0x100000000ull;  // saturate, keep reading the digits
  }
  if (!any) return false;
  std::uint32_t r = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
  // A minus sign wraps modulo 2^32, so "-1" gives 0xFFFFFFFF.
  out = negative ? static_cast<std::uint32_t>(0u - r) : r;
  return true;
}

}  // namespace

SerialNumber SerialNumber::parse(std::string_view text) {
  SerialNumber sn;
  std::size_t pos = 0;
  if (!readHex(text, pos, sn.first)) return sn;
  // The colon must follow the first word directly: "12 :34" leaves the second word 0.
  if (pos >= text.size() || text[pos] != ':') return sn;
  ++pos;
  readHex(text, pos, sn.second);
  return sn;
}

}  // namespace lanvo
