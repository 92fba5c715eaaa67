/*
 * Filters the system's server list down to set IPv4 addresses, dropping a text with a colon before
 * IpAddress sees it.
 */
#include "source/src/localnet/DnsServers.h"

#include "platform/Adapters.h"

namespace lanvo {

std::vector<IpAddress> dnsServers() {
  std::vector<IpAddress> result;
  std::optional<std::vector<std::string>> servers = platform::adapters::dnsServers();
  if (!servers) return result;
  for (const std::string& s : *servers) {
    if (s.find(':') != std::string::npos) continue;  // IPv6
    IpAddress a(s);
    if (a.isSet()) result.push_back(a);
  }
  return result;
}

}  // namespace lanvo
