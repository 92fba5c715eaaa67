#pragma once
// ZEB+ requests to a device addressed by its MAC address: the request travels as one
// datagram to 255.255.255.255 port 1757 through the library's local pseudo-connection
// "127.1.1.1" in datagram mode, which matches the reply by command word and sequence and
// ends an unanswered request with the time-out 0x101, like any request. Internal to
// NetworkScanner::sendRequest; takes the library lock.
#include <cstdint>

#include "protocol/packet/ResponseCallback.h"

namespace zebplus::detail {

struct MacRequest {
  // Sends the request and returns the request counter value used (1 for the first). The
  // payload bytes follow the 26-byte address prefix. A timeout of 0 or less means the
  // runtime's default response time-out.
  static int send(int timeout, const unsigned char mac[6], std::uint32_t command,
                  std::uint32_t sessionId, std::uint16_t num, const unsigned char* payload,
                  int length, ResponseCallback callback, void* context);
};

}  // namespace zebplus::detail
