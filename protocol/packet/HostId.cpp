/*
 * Converts between binary addresses in network byte order and their texts without allocating. The
 * parsers accept only a complete match and report failure by returning false. The formatters cut
 * the text to the caller's buffer, terminator included, and leave a null or empty buffer
 * untouched; `toText` picks one of them by address family.
 */
#include "protocol/packet/HostId.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace zebplus::detail {
namespace {

char* copyText(const char* text, char* buf, int len) {
  if (!buf || len <= 0) return buf;
  std::size_t n = std::strlen(text);
  // One byte stays reserved for the terminator: `len` 4 keeps three characters.
  if (n > static_cast<std::size_t>(len - 1)) n = static_cast<std::size_t>(len - 1);
  std::memcpy(buf, text, n);
  buf[n] = '\0';
  return buf;
}

}  // namespace

bool HostId::parseIPv4(const char* text, unsigned char out[4]) {
  if (!text) return false;
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    // A text that ends early fails here on its terminator, before anything behind it is read.
    if (part > 0 && *p++ != '.') return false;
    if (*p < '0' || *p > '9') return false;
    int value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p++ - '0');
      // Checked at each digit, so `value` cannot overflow: 256 fails at its third digit, 0001 at
      // its fourth.
      if (++digits > 3 || value > 255) return false;
    }
    // Earlier bytes are already written when a later part fails, so `out` is meaningful only after
    // true.
    out[part] = static_cast<unsigned char>(value);
  }
  return *p == '\0';
}

bool HostId::parseBracketedIPv6(const char* text, unsigned char out[16]) {
  if (!text || text[0] != '[') return false;
  const char* close = std::strchr(text, ']');
  if (!close || close[1] != '\0') return false;
  const std::size_t n = static_cast<std::size_t>(close - text - 1);
  char literal[INET6_ADDRSTRLEN];
  if (n == 0 || n >= sizeof literal) return false;
  std::memcpy(literal, text + 1, n);
  literal[n] = '\0';
  return inet_pton(AF_INET6, literal, out) == 1;
}

char* HostId::formatIPv4(const unsigned char a[4], char* buf, int len) {
  if (buf && len > 0)
    std::snprintf(buf, static_cast<std::size_t>(len), "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  return buf;
}

char* HostId::formatIPv6(const unsigned char a[16], char* buf, int len) {
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(AF_INET6, a, text, sizeof text);
  return copyText(text, buf, len);
}

char* HostId::toText(const sockaddr* address, char* buf, int len) {
  if (address && address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    return formatIPv4(reinterpret_cast<const unsigned char*>(&in->sin_addr), buf, len);
  }
  if (address && address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    return formatIPv6(reinterpret_cast<const unsigned char*>(&in6->sin6_addr), buf, len);
  }
  // A null address ends here too.
  return copyText("<unkonwn>", buf, len);
}

}  // namespace zebplus::detail
