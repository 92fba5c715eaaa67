#pragma once
// The request that asks the kernel's routing socket (NETLINK_ROUTE) for a dump of one table:
// a netlink header and the table's own message (ifaddrmsg for addresses, ndmsg for
// neighbours) naming the family. The answers are read by the caller, who knows the table.
#include <linux/netlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

namespace platform {

// `body` is the table's message with its family set. Returns 0 once sent, else errno.
template <typename Body>
int sendNetlinkDump(int fd, std::uint16_t type, std::uint32_t seq, const Body& body) {
  struct {
    nlmsghdr header;
    Body body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = seq;
  request.body = body;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0)
    return errno;
  return 0;
}

}  // namespace platform
