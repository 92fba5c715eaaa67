/*
 * Converts IPv4 and MAC addresses between numbers and text and builds netmasks, keeping no state;
 * the parsers return nullopt unless the whole text matches.
 */
#include "tools/zebsim/Address.h"

#include <cstdio>

namespace zebsim {

std::string formatIp(uint32_t ip) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255,
                ip & 255);
  return buf;
}

std::optional<uint32_t> parseIp(std::string_view text) {
  uint32_t ip = 0;
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    size_t start = i;
    uint32_t v = 0;
    // At most three digits are taken, so v stays below 1000 and cannot overflow; a fourth digit
    // then fails the check for '.' or for the end.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
      v = v * 10 + (text[i++] - '0');
    if (i == start || v > 255) return std::nullopt;
    ip = ip << 8 | v;
  }
  if (i != text.size()) return std::nullopt;
  return ip;
}

std::string formatMac(const Mac& mac) {
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return buf;
}

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Mac> parseMac(std::string_view text) {
  // Six pairs and five separators make 17, so the indexes below, up to 16, stay inside the text.
  if (text.size() != 17) return std::nullopt;
  Mac mac{};
  for (int k = 0; k < 6; ++k) {
    int hi = hexValue(text[k * 3]), lo = hexValue(text[k * 3 + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    if (k < 5 && text[k * 3 + 2] != '-' && text[k * 3 + 2] != ':') return std::nullopt;
    mac[k] = uint8_t(hi << 4 | lo);
  }
  return mac;
}

uint32_t prefixMask(int prefix) {
  if (prefix <= 0) return 0;
  if (prefix >= 32) return 0xFFFFFFFFu;
  // Prefix 24: 1 << 8 is 256, less 1 is 0xFF, inverted 0xFFFFFF00. Prefix 0 would shift by 32,
  // which is undefined, hence its early return.
  return ~((1u << (32 - prefix)) - 1);
}

}  // namespace zebsim
