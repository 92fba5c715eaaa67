/*
 * Turns text, 32-bit numbers and system socket addresses into one union of IPv4 and IPv6 socket
 * addresses, and back into text or numbers. The family field decides which union member the
 * methods read. Each way of building a value starts from the zeroed IPv4 form and returns it as it
 * is when the input is rejected. Addresses and ports are held in network byte order and converted
 * on the way in and out.
 */
#include "source/src/devices/IpAddress.h"

#include <arpa/inet.h>

#include <cstring>

namespace lanvo {
namespace {

// Decimal digits at the start of `text`; stops at the first non-digit. A number that does not
// fit a port counts as no port rather than wrapping to some other port.
std::uint16_t parsePort(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so value never exceeds 655359 and cannot overflow however long the
    // text is; "65536" returns 0 at its fifth digit.
    if (value > 0xFFFFu) return 0;
  }
  return static_cast<std::uint16_t>(value);
}

bool allDigits(std::string_view text) {
  // An empty text is refused, so "[::1]:" and "[fe80::1%]" leave the address unset.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

IpAddress::IpAddress() {
  // Clears the whole union, since the IPv6 member is larger than the IPv4 one set up next.
  std::memset(&storage_, 0, sizeof storage_);
  storage_.v4.sin_family = AF_INET;
}

IpAddress::IpAddress(std::string_view text) : IpAddress() {
  if (!text.empty() && text.front() == '[') {
    // IPv6: "[addr[%scope]][]:port]". Anything the conversion rejects leaves the value unset.
    std::string_view rest = text.substr(1);
    std::string_view addr = rest;
    std::uint16_t port = 0;
    // The closing bracket is optional: "[fe80::1" takes all the rest as the address, with port 0.
    if (std::size_t close = rest.find(']'); close != std::string_view::npos) {
      addr = rest.substr(0, close);
      std::string_view tail = rest.substr(close + 1);
      if (!tail.empty()) {
        if (tail.front() != ':' || !allDigits(tail.substr(1))) return;
        port = parsePort(tail.substr(1));
      }
    }
    std::uint32_t scope = 0;
    if (std::size_t pct = addr.find('%'); pct != std::string_view::npos) {
      std::string_view s = addr.substr(pct + 1);
      // Nine digits at most keep the scope within 32 bits. Interface names such as "%eth0" are
      // refused; only numbers are read.
      if (!allDigits(s) || s.size() > 9) return;
      for (char c : s) scope = scope * 10u + static_cast<std::uint32_t>(c - '0');
      addr = addr.substr(0, pct);
    }
    // INET6_ADDRSTRLEN counts the terminating zero, so a text of that length would leave buf
    // unterminated for inet_pton.
    if (addr.size() >= INET6_ADDRSTRLEN) return;
    char buf[INET6_ADDRSTRLEN] = {};
    if (!addr.empty()) std::memcpy(buf, addr.data(), addr.size());
    in6_addr a6{};
    if (inet_pton(AF_INET6, buf, &a6) != 1) return;
    std::memset(&storage_, 0, sizeof storage_);
    storage_.v6.sin6_family = AF_INET6;
    storage_.v6.sin6_port = htons(port);
    storage_.v6.sin6_addr = a6;
    storage_.v6.sin6_scope_id = scope;
    return;
  }

  std::size_t colon = text.find(':');
  std::string_view host = text.substr(0, colon);
  if (host.size() > 20) host = host.substr(0, 20);
  std::uint16_t port = colon == std::string_view::npos ? 0 : parsePort(text.substr(colon + 1));

  char buf[21] = {};
  if (!host.empty()) std::memcpy(buf, host.data(), host.size());
  in_addr_t a = inet_addr(buf);
  if (a == INADDR_NONE && host != "255.255.255.255") a = 0;
  if (a == 0) return;  // unset, the port is dropped too
  storage_.v4.sin_addr.s_addr = a;
  storage_.v4.sin_port = htons(port);
}

IpAddress IpAddress::fromHostOrder(std::uint32_t address) {
  IpAddress ip;
  ip.storage_.v4.sin_addr.s_addr = htonl(address);
  return ip;
}

std::uint32_t IpAddress::toHostOrder() const {
  return isIPv4() ? ntohl(storage_.v4.sin_addr.s_addr) : 0;
}

IpAddress IpAddress::fromSockaddr(const ::sockaddr* address, socklen_t length) {
  IpAddress ip;
  if (!address) return ip;
  // The length must cover the whole structure before it is copied; a shorter one keeps the unset
  // value.
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    std::memcpy(&ip.storage_.v4, address, sizeof(sockaddr_in));
  } else if (address->sa_family == AF_INET6 &&
             length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    std::memcpy(&ip.storage_.v6, address, sizeof(sockaddr_in6));
  }
  return ip;
}

std::string IpAddress::toString() const {
  char buf[128] = {};
  if (isIPv4()) {
    inet_ntop(AF_INET, &storage_.v4.sin_addr, buf, sizeof buf);
    return buf;
  }
  if (isIPv6()) {
    inet_ntop(AF_INET6, &storage_.v6.sin6_addr, buf, sizeof buf);
    std::string s = buf;
    if (storage_.v6.sin6_scope_id != 0) s += "%" + std::to_string(storage_.v6.sin6_scope_id);
    // The brackets keep the port apart from the address: scope 2 and port 80 give
    // "[fe80::1%2]:80", which the text constructor reads back. Without a port there are no
    // brackets, and that constructor would not take the result as IPv6.
    if (storage_.v6.sin6_port != 0)
      s = "[" + s + "]:" + std::to_string(ntohs(storage_.v6.sin6_port));
    return s;
  }
  return "_none_";
}

// Unset is exactly IPv4 0.0.0.0 with port 0; any other family counts as set.
bool IpAddress::isSet() const {
  return !isIPv4() || storage_.v4.sin_addr.s_addr != 0 || storage_.v4.sin_port != 0;
}

std::uint16_t IpAddress::port() const {
  if (isIPv4()) return ntohs(storage_.v4.sin_port);
  if (isIPv6()) return ntohs(storage_.v6.sin6_port);
  return 0;
}

void IpAddress::setPort(std::uint16_t port) {
  // A nonzero port on an unset value makes isSet() true, even though the address is still 0.0.0.0.
  if (isIPv4()) storage_.v4.sin_port = htons(port);
  else if (isIPv6()) storage_.v6.sin6_port = htons(port);
}

socklen_t IpAddress::sockaddrLength() const {
  return isIPv6() ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

bool IpAddress::operator==(const IpAddress& other) const {
  if (family() != other.family()) return false;
  if (isIPv4())
    return storage_.v4.sin_addr.s_addr == other.storage_.v4.sin_addr.s_addr &&
           storage_.v4.sin_port == other.storage_.v4.sin_port;
  // The scope is left out here and in the ordering alike, so the two agree on which values are
  // equal.
  if (isIPv6())
    return std::memcmp(&storage_.v6.sin6_addr, &other.storage_.v6.sin6_addr, 16) == 0 &&
           storage_.v6.sin6_port == other.storage_.v6.sin6_port;
  return true;
}

std::strong_ordering IpAddress::operator<=>(const IpAddress& other) const {
  if (auto c = family() <=> other.family(); c != 0) return c;
  int bytes = 0;
  if (isIPv4()) bytes = std::memcmp(&storage_.v4.sin_addr, &other.storage_.v4.sin_addr, 4);
  else if (isIPv6()) bytes = std::memcmp(&storage_.v6.sin6_addr, &other.storage_.v6.sin6_addr, 16);
  else return std::strong_ordering::equal;
  if (bytes != 0) return bytes < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return port() <=> other.port();
}

bool IpAddress::sameSubnet(const IpAddress& other, const IpAddress& mask) const {
  if (!isIPv4() || !other.isIPv4() || !mask.isIPv4()) return false;
  std::uint32_t m = mask.storage_.v4.sin_addr.s_addr;
  return (m & other.storage_.v4.sin_addr.s_addr) == (m & storage_.v4.sin_addr.s_addr);
}

}  // namespace lanvo
