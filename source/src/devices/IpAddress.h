#pragma once
// IpAddress: an IPv4 or IPv6 socket address (with port) as a plain value.
//
// Used everywhere the application carries an address: the device rows and the address plan,
// the local adapter table, the configuration jobs and the views. It stores a real socket
// address, so `sockaddr()`/`sockaddrLength()` can go straight to socket functions and to the
// protocol's host-id writer. The unset value is IPv4 0.0.0.0 with port 0; a fresh value is
// unset. Copy freely; no locking, no ownership.
//
//   IpAddress a("192.168.0.10:8080");   // IPv4, port 8080
//   a.toString();                        // "192.168.0.10" (the port is never shown for IPv4)
//   IpAddress b("[fe80::1]");            // IPv6
//   IpAddress::fromHostOrder(0xC0A8000A) == IpAddress("192.168.0.10")
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include <netinet/in.h>
#include <sys/socket.h>

namespace lanvo {

class IpAddress {
 public:
  // Unset: IPv4, address 0.0.0.0, port 0.
  IpAddress();

  // Parses a text:
  //  - "[" followed by an IPv6 address (optionally "%scope", "]" and ":port"); unset when the
  //    conversion fails;
  //  - otherwise "host[:port]": the host (the text up to the first ':', at most 20 characters)
  //    goes through inet_addr, the port is the decimal number after the ':' (0 when absent or
  //    above 65535).
  //    A rejected host counts as 0, except the exact text "255.255.255.255". An address of 0
  //    makes the whole value unset, port included.
  explicit IpAddress(std::string_view text);

  // IPv4 from / to a host-order 32-bit number, port 0. toHostOrder() is 0 for non-IPv4.
  static IpAddress fromHostOrder(std::uint32_t address);
  std::uint32_t toHostOrder() const;

  // From a socket address as returned by the system; an unknown family or a short length
  // gives the unset value.
  static IpAddress fromSockaddr(const ::sockaddr* address, socklen_t length);

  // IPv4 dotted decimal (never with port); IPv6 as the system writes it ("[addr%scope]:port"
  // when a port is present); "_none_" for any other family.
  std::string toString() const;

  bool isSet() const;
  bool isIPv4() const { return family() == AF_INET; }
  bool isIPv6() const { return family() == AF_INET6; }
  int family() const { return storage_.any.sa_family; }
  std::uint16_t port() const;  // host order
  void setPort(std::uint16_t port);

  // The address for socket calls.
  const ::sockaddr* sockaddr() const { return &storage_.any; }
  socklen_t sockaddrLength() const;
  const ::sockaddr_in& ipv4() const { return storage_.v4; }
  const ::sockaddr_in6& ipv6() const { return storage_.v6; }

  // Same family and, for IPv4 and IPv6, the same address bytes and port.
  bool operator==(const IpAddress& other) const;
  // Map-key order: family, then address bytes (network order), then port.
  std::strong_ordering operator<=>(const IpAddress& other) const;

  // True only when this, other and mask are all IPv4 and (mask & other) == (mask & this).
  bool sameSubnet(const IpAddress& other, const IpAddress& mask) const;

 private:
  union Storage {
    ::sockaddr any;
    ::sockaddr_in v4;
    ::sockaddr_in6 v6;
  } storage_;
};

}  // namespace lanvo
