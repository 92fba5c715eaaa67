#pragma once
// The PC's DNS servers, as the Network Settings panel offers them to devices.
//
// IPv4 servers only, in the order the system uses them (devices take IPv4 servers); empty
// when the system's list cannot be read. Thread-safe.
#include <vector>

#include "source/src/devices/IpAddress.h"

namespace lanvo {

std::vector<IpAddress> dnsServers();

}  // namespace lanvo
