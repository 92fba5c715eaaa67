// sendmsg with IP_PKTINFO naming the link and the source address.
#include "platform/LinkSend.h"

#include <errno.h>
#include <sys/socket.h>

#include <cstring>

namespace platform {

int sendFromLink(int fd, const sockaddr_in& to, unsigned linkIndex, in_addr_t source,
                 const void* data, std::size_t length) {
  // The cast only satisfies iovec; sendmsg does not write to the data.
  iovec part{const_cast<void*>(data), length};
  // CMSG_SPACE includes the padding after the payload, whereas cmsg_len below takes CMSG_LEN,
  // which leaves it out.
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = const_cast<sockaddr_in*>(&to);
  message.msg_namelen = sizeof to;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_ifindex = static_cast<int>(linkIndex);
  // On sending, ipi_spec_dst is the local source address, despite its name.
  info.ipi_spec_dst.s_addr = source;
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  for (;;) {
    if (::sendmsg(fd, &message, MSG_NOSIGNAL) >= 0) return 0;
    // Only an interrupted call is repeated; a full non-blocking socket returns EAGAIN to the
    // caller.
    if (errno != EINTR) return errno;
  }
}

}  // namespace platform
