/*
 * Repeats one send or one multicast join over a list of links and gathers each link's outcome in a
 * SendReport. The restriction is applied only in links(), which sendOnEveryLink calls afresh;
 * sendOnLinks and joinOnLinks take the caller's list as it stands. The restricted name is the only
 * state kept between calls.
 */
#include "platform/BroadcastSend.h"

#include <errno.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>

#include "platform/LinkSend.h"

namespace platform::broadcast {
namespace {

std::mutex g_mutex;
std::string g_onlyLink;

int sendOn(int fd, const adapters::BroadcastLink& link, const void* data, std::size_t length,
           const sockaddr_in& to) {
  return sendFromLink(fd, to, link.index, link.address, data, length);
}

}  // namespace

// With nothing sent and no failure recorded the list was empty, since each link adds to one or the
// other.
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
  // A copy, so the lock is not held while filtering. A name that matches no link leaves the list
  // empty, and a send then reports ENETDOWN.
  const std::string only = restrictedLink();
  if (!only.empty())
    std::erase_if(all, [&](const adapters::BroadcastLink& l) { return l.name != only; });
  return all;
}

SendReport sendOnLinks(int fd, const std::vector<adapters::BroadcastLink>& links, const void* data,
                       std::size_t length, const sockaddr_in& to) {
  SendReport report;
  report.links = static_cast<int>(links.size());
  for (const adapters::BroadcastLink& link : links) {
    // A failing link is noted and the loop goes on: three links with one failure give sent 2, and
    // ok() holds.
    if (int error = sendOn(fd, link, data, length, to); error != 0)
      report.failures.push_back({link.name, error});
    else ++report.sent;
  }
  return report;
}

SendReport sendOnEveryLink(int fd, const void* data, std::size_t length, const sockaddr_in& to) {
  return sendOnLinks(fd, links(), data, length, to);
}

SendReport joinOnLinks(int fd, const std::vector<adapters::BroadcastLink>& links,
                       const in_addr& group) {
  SendReport report;
  report.links = static_cast<int>(links.size());
  for (const adapters::BroadcastLink& link : links) {
    ip_mreqn join{};
    join.imr_multiaddr = group;
    join.imr_address.s_addr = link.address;
    join.imr_ifindex = static_cast<int>(link.index);
    // Linux goes by the interface index when it is set. Joining a group again on the same link
    // fails with EADDRINUSE and counts as a failure here.
    if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
      report.failures.push_back({link.name, errno});
    else ++report.sent;
  }
  return report;
}

}  // namespace platform::broadcast
