#include "protocol/transport/AddressText.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>

namespace zebplus::detail {

std::string addressText(const sockaddr* address) {
  if (address && address->sa_family == AF_INET) {
    const auto* a = reinterpret_cast<const unsigned char*>(
        &reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    return text;
  }
  if (address && address->sa_family == AF_INET6) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
    return text;
  }
  return "<unkonwn>";
}

}  // namespace zebplus::detail
