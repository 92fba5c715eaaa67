#pragma once
// Text forms of the addresses that host ids carry: dotted IPv4 addresses and IPv6 literals.
// Shared by the streams and by the library's log and connection code ("address to text").
// Pure functions; any thread.
#include <cstddef>

struct sockaddr;

namespace zebplus::detail {

struct HostId {
  // Strict dotted IPv4: exactly four decimal numbers 0-255 separated by dots, nothing
  // after. Writes the 4 bytes in network order.
  static bool parseIPv4(const char* text, unsigned char out[4]);
  // "[v6-literal]" in brackets; writes 16 bytes.
  static bool parseBracketedIPv6(const char* text, unsigned char out[16]);
  // "%d.%d.%d.%d" into buf (cut to len). Returns buf.
  static char* formatIPv4(const unsigned char address[4], char* buf, int len);
  // The system's IPv6 text form into buf (cut to len). Returns buf.
  static char* formatIPv6(const unsigned char address[16], char* buf, int len);
  // An IPv4 or IPv6 socket address as text; any other family gives "<unkonwn>".
  static char* toText(const sockaddr* address, char* buf, int len);
};

}  // namespace zebplus::detail
