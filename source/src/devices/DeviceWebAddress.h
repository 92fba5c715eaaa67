#pragma once
// The address of a device's web page as the details area links to it: "http://" and the current
// address, with ":port" only for a web port other than 80. Pure function; any thread.
//
//   deviceWebAddress(IpAddress("10.1.2.3"), 80)   == "http://10.1.2.3"
//   deviceWebAddress(IpAddress("10.1.2.3"), 8080) == "http://10.1.2.3:8080"
#include <cstdint>
#include <string>

#include "source/src/devices/IpAddress.h"

namespace lanvo {

std::string deviceWebAddress(const IpAddress& address, std::uint16_t httpPort);

}  // namespace lanvo
