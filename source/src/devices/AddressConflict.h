#pragma once
// AddressConflict: why the plan cannot hand a row its new address.
//
// The automatic plan never produces a reserved address; a typed (pinned) one shows as a
// conflict (red in the New IP column), blocks Apply and lanvo-cli configure, and the reason
// is told to the user. New reasons go at the end of the enum with their words in
// conflictText. Plain values and pure functions; any thread.
#include <string>

#include "source/src/devices/IpAddress.h"

namespace lanvo {

enum class AddressConflict {
  kNone,
  kShared,            // another row (or the PC) occupies the same address
  kNetworkAddress,    // the subnet's own address (host bits all zero)
  kBroadcastAddress,  // the subnet's broadcast address (host bits all one)
  kGatewayAddress,    // the gateway's address
  kInUse,             // a host outside the list answers for it (DeviceList::inUseBy tells which)
};

// Which reserved address of the subnet `address` is: the gateway's, the network's or the
// broadcast address under `mask`; kNone otherwise. Subnets of one or two addresses (/31, /32)
// have no network and broadcast address of their own; without a mask only the gateway counts.
AddressConflict reservedKind(const IpAddress& address, const IpAddress& mask,
                             const IpAddress& gateway);

// A short English phrase for messages: "is the broadcast address of the subnet", ...
// Empty for kNone.
std::string conflictText(AddressConflict conflict);

}  // namespace lanvo
