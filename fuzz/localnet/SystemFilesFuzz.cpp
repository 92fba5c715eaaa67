// Any bytes as resolv.conf, a route table or a lease file: the readers never crash and
// report only well-formed results.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Adapters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& s : platform::adapters::parseResolvConf(text)) {
    unsigned char buf[16];
    std::string bare = s.substr(0, s.find('%'));
    if (inet_pton(AF_INET, bare.c_str(), buf) != 1 && inet_pton(AF_INET6, bare.c_str(), buf) != 1)
      std::abort();
  }
  for (const auto& [ifname, gateway] : platform::adapters::parseRouteTable(text)) {
    in_addr a;
    if (ifname.empty() || inet_pton(AF_INET, gateway.c_str(), &a) != 1) std::abort();
  }
  platform::adapters::parseDhclientLeases(text, "eth0");
  return 0;
}
