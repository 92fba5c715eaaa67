#include "platform/BroadcastSend.h"

#include <errno.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>

namespace platform::broadcast {
namespace {

std::mutex g_mutex;
std::string g_onlyLink;

int sendOn(int fd, const adapters::BroadcastLink& link, const void* data, std::size_t length,
           const sockaddr_in& to) {
  iovec part{const_cast<void*>(data), length};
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
  info.ipi_ifindex = static_cast<int>(link.index);
  info.ipi_spec_dst.s_addr = link.address;
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  for (;;) {
    ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

int SendReport::error() const {
  if (ok()) return 0;
  if (!failures.empty()) return failures.front().error;
  return ENETDOWN;
}

void restrictToLink(const std::string& name) {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_onlyLink = name;
}

std::string restrictedLink() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_onlyLink;
}

std::vector<adapters::BroadcastLink> links() {
  std::vector<adapters::BroadcastLink> all = adapters::broadcastLinks();
  const std::string only = restrictedLink();
  if (!only.empty()) std::erase_if(all, [&](const adapters::BroadcastLink& l) { return l.name != only; });
  return all;
}

SendReport sendOnLinks(int fd, const std::vector<adapters::BroadcastLink>& links, const void* data,
                       std::size_t length, const sockaddr_in& to) {
  SendReport report;
  report.links = static_cast<int>(links.size());
  for (const adapters::BroadcastLink& link : links) {
    if (int error = sendOn(fd, link, data, length, to); error != 0)
      report.failures.push_back({link.name, error});
    else
      ++report.sent;
  }
  return report;
}

SendReport sendOnEveryLink(int fd, const void* data, std::size_t length, const sockaddr_in& to) {
  return sendOnLinks(fd, links(), data, length, to);
}

SendReport joinOnLinks(int fd, const std::vector<adapters::BroadcastLink>& links, const in_addr& group) {
  SendReport report;
  report.links = static_cast<int>(links.size());
  for (const adapters::BroadcastLink& link : links) {
    ip_mreqn join{};
    join.imr_multiaddr = group;
    join.imr_address.s_addr = link.address;
    join.imr_ifindex = static_cast<int>(link.index);
    if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
      report.failures.push_back({link.name, errno});
    else
      ++report.sent;
  }
  return report;
}

}  // namespace platform::broadcast
