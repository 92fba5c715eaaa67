/*
 * Reads and prints six-byte hardware addresses. The string_view overload decodes the plain
 * 17-character form itself and passes other texts to the sscanf overload, which clears the stored
 * bytes first, so a failed parse leaves zeros.
 */
#include "source/src/devices/MacAddress.h"

#include <cstdio>

namespace lanvo {

bool MacAddress::parse(const char* text) {
  bytes_ = {};
  if (!text) return false;
  unsigned int g[6] = {};
  // Each %*[-:] skips a run of one or more separators and is not counted, so a full read returns
  // 6.
  int n = std::sscanf(text, "%x%*[-:]%x%*[-:]%x%*[-:]%x%*[-:]%x%*[-:]%x", &g[0], &g[1], &g[2],
                      &g[3], &g[4], &g[5]);
  if (n != 6) return false;  // a partial address is no address
  for (int i = 0; i < 6; ++i) bytes_[i] = static_cast<std::uint8_t>(g[i] & 0xFFu);
  return true;
}

bool MacAddress::parse(std::string_view text) {
  // The common form "xx-xx-xx-xx-xx-xx" (or with ':') directly; anything else as scanf reads it.
  auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  if (text.size() == 17) {
    // Decoded into a local, so bytes_ changes only once all six groups have passed.
    Bytes b{};
    bool plain = true;
    for (int i = 0; i < 6 && plain; ++i) {
      int hi = hex(text[3 * i]), lo = hex(text[3 * i + 1]);
      if (hi < 0 || lo < 0 || (i < 5 && text[3 * i + 2] != '-' && text[3 * i + 2] != ':'))
        plain = false;
      else b[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    if (plain) {
      bytes_ = b;
      return true;
    }
  }
  // The copy supplies the terminating zero that a string_view need not have.
  return parse(std::string(text).c_str());
}

std::string MacAddress::toString() const {
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02x-%02x-%02x-%02x-%02x-%02x", bytes_[0], bytes_[1], bytes_[2],
                bytes_[3], bytes_[4], bytes_[5]);
  return buf;
}

bool MacAddress::isZero() const {
  for (auto b : bytes_)
    if (b) return false;
  return true;
}

}  // namespace lanvo
