/*
 * Hashes addresses and numbers those that are not IPv4, so that equal addresses share a key.
 */
#include "source/src/devices/AddressKeys.h"

namespace lanvo {

std::size_t AddressKeys::Hash::operator()(const IpAddress& ip) const {
  std::uint64_t h = static_cast<std::uint64_t>(ip.family()) << 16 | ip.port();
  if (ip.isIPv6())
    for (auto b : ip.ipv6().sin6_addr.s6_addr) h = h * 1099511628211ull + b;
  return static_cast<std::size_t>(h);
}

AddressKeys::Key AddressKeys::otherKey(const IpAddress& ip) {
  auto [number, inserted] = others_.tryEmplace(ip);
  // The size already includes the new entry, so numbers start at 1. Bit 62 keeps these keys apart
  // from IPv4 keys, which use the low 48 bits.
  if (inserted) *number = static_cast<std::uint32_t>(others_.size());
  return kOther | *number;
}

std::optional<AddressKeys::Key> AddressKeys::find(const IpAddress& ip) const {
  if (ip.isIPv4()) return ipv4Key(ip);
  const std::uint32_t* number = others_.find(ip);
  if (!number) return std::nullopt;
  return kOther | *number;
}

}  // namespace lanvo
