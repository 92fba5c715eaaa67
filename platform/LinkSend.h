#pragma once
// Sending one datagram out of a named link from a given source address (sendmsg with
// IP_PKTINFO), whatever the routing table says; the broadcast sends and the address probe's
// neighbour prompts go out this way. Any thread.
#include <netinet/in.h>

#include <cstddef>

namespace platform {

// `source` in network order; `data` may be null when `length` is 0 (an empty datagram).
// Returns 0 once the datagram is sent, else errno (EINTR is retried).
int sendFromLink(int fd, const sockaddr_in& to, unsigned linkIndex, in_addr_t source,
                 const void* data, std::size_t length);

}  // namespace platform
