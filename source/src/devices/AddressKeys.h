#pragma once
// AddressKeys: addresses of the address plan as 8-byte keys, so that the plan's per-address
// table stays small enough to be rebuilt for thousands of rows without touching much memory.
//
// An IPv4 address with its port is its own key; any other address gets a number the first
// time it is seen. Two addresses have the same key exactly when they are equal (IpAddress's
// operator==); the unset address has key 0. Owned by the DeviceList; not thread-safe.
#include <cstdint>
#include <optional>

#include "source/src/devices/FlatMap.h"
#include "source/src/devices/IpAddress.h"

namespace lanvo {

class AddressKeys {
 public:
  using Key = std::uint64_t;

  // The key of `ip`, numbering it if it is new.
  Key key(const IpAddress& ip) { return ip.isIPv4() ? ipv4Key(ip) : otherKey(ip); }
  // The key of `ip` if it has one; no numbering.
  std::optional<Key> find(const IpAddress& ip) const;
  // Forgets the numbered addresses (their keys must no longer be in use).
  void clear() { others_.clear(); }

 private:
  static constexpr Key kOther = Key{1} << 62;
  static Key ipv4Key(const IpAddress& ip) { return Key{ip.toHostOrder()} << 16 | ip.port(); }
  Key otherKey(const IpAddress& ip);

  struct Hash {
    std::size_t operator()(const IpAddress& ip) const;
  };
  FlatMap<IpAddress, std::uint32_t, Hash> others_;
};

}  // namespace lanvo
