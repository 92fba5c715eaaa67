// Reserved addresses of a subnet and the words for every plan conflict.
#include "source/src/devices/AddressConflict.h"

#include <cstdint>

namespace lanvo {

// The gateway is compared first, so it is found without a mask too and wins when an address is
// reserved in two ways.
AddressConflict reservedKind(const IpAddress& address, const IpAddress& mask,
                             const IpAddress& gateway) {
  if (!address.isSet() || !address.isIPv4()) return AddressConflict::kNone;
  const std::uint32_t a = address.toHostOrder();
  if (gateway.isSet() && gateway.isIPv4() && gateway.toHostOrder() == a)
    return AddressConflict::kGatewayAddress;
  if (!mask.isSet() || !mask.isIPv4()) return AddressConflict::kNone;
  const std::uint32_t host = ~mask.toHostOrder();
  if (host < 3) return AddressConflict::kNone;  // /31 and /32: every address is a host's
  if ((a & host) == 0) return AddressConflict::kNetworkAddress;
  if ((a & host) == host) return AddressConflict::kBroadcastAddress;
  return AddressConflict::kNone;
}

std::string conflictText(AddressConflict conflict) {
  // There is no default case, so that compilers can warn about an enumerator without words.
  switch (conflict) {
    case AddressConflict::kNone: return {};
    case AddressConflict::kShared: return "is given to another device too";
    case AddressConflict::kNetworkAddress: return "is the network address of the subnet";
    case AddressConflict::kBroadcastAddress: return "is the broadcast address of the subnet";
    case AddressConflict::kGatewayAddress: return "is the gateway's address";
    case AddressConflict::kInUse: return "is in use by another host";
  }
  return {};
}

}  // namespace lanvo
