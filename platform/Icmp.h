#pragma once
// The ICMP echo ("poke") socket of the protocol runtime.
//
// Before a TCP connect on systems that limit half-open connections the runtime pings the
// device and connects once the echo reply arrives. A raw ICMP socket needs CAP_NET_RAW; without
// it the kernel's unprivileged ping socket (SOCK_DGRAM, IPPROTO_ICMP) serves instead, when the
// ping_group_range allows it. The two differ in what a receive returns: a raw socket delivers
// the IPv4 header before the ICMP message, a ping socket the ICMP message alone.
// Plain functions; callable from any thread.
#include <cstddef>
#include <cstdint>

namespace platform::icmp {

struct Socket {
  int fd = -1;
  bool raw = false;  // replies start with an IPv4 header
};

// Opens a non-blocking ICMP socket (raw first, then the ping socket). fd -1 and errno set
// when neither may be opened.
Socket open();

// The Internet checksum (RFC 1071) of `length` bytes.
std::uint16_t checksum(const void* data, std::size_t length);

// The 8-byte echo request: type 8, code 0, checksum, identifier = low 16 bits of the process
// id and sequence 1, both in host byte order.
void buildEchoRequest(unsigned char out[8]);

// Sends the echo request to an IPv4 address in network order. 0, or errno (EPERM or EACCES
// when the socket may not send).
int sendEchoRequest(const Socket& socket, std::uint32_t address);

// True when the `length` received bytes hold an echo reply (type 0). For a raw socket the
// message follows the IPv4 header (its length read from the header, at least 20 bytes).
bool isEchoReply(const Socket& socket, const void* data, int length);

}  // namespace platform::icmp
