/*
 * Builds the link from the address text, which omits an IPv4 port stored in the address.
 */
#include "source/src/devices/DeviceWebAddress.h"

namespace lanvo {

std::string deviceWebAddress(const IpAddress& address, std::uint16_t httpPort) {
  std::string url = "http://" + address.toString();
  if (httpPort != 80) url += ":" + std::to_string(httpPort);
  return url;
}

}  // namespace lanvo
