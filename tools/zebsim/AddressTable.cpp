/*
 * Keeps a user count per address and mirrors it into the kernel's local routing table over one
 * netlink socket. The first acquire of an address sends a route request, the last release sends
 * the matching delete, and a request waits for its acknowledgement before returning. Where routes
 * are wanted, open must succeed before the first acquire, since an address counted earlier gets no
 * route later.
 */
#include "tools/zebsim/AddressTable.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zebsim {

AddressTable::~AddressTable() {
  // Must precede the close, because deleting the routes needs the socket.
  clear();
  if (fd_ >= 0) close(fd_);
}

bool AddressTable::open(const std::string& interfaceName, std::string& error) {
  ifindex_ = int(if_nametoindex(interfaceName.c_str()));
  if (ifindex_ == 0) {
    error = "no interface " + interfaceName;
    return false;
  }
  loopbackIndex_ = int(if_nametoindex("lo"));
  if (loopbackIndex_ == 0) {
    error = "no loopback interface";
    return false;
  }
  fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd_ < 0) {
    error = std::string("netlink socket: ") + std::strerror(errno);
    return false;
  }
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    error = std::string("netlink bind: ") + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool AddressTable::request(int type, int flags, uint32_t ip, std::string& error) {
  struct {
    nlmsghdr nh;
    rtmsg rt;
    char attrs[64];
  } msg{};
  msg.nh.nlmsg_type = uint16_t(type);
  // NLM_F_ACK makes the kernel reply on success too; without it the receive loop below would wait
  // for nothing after a good request.
  msg.nh.nlmsg_flags = uint16_t(NLM_F_REQUEST | NLM_F_ACK | flags);
  msg.nh.nlmsg_seq = ++seq_;
  msg.rt.rtm_family = AF_INET;
  msg.rt.rtm_dst_len = 32;
  msg.rt.rtm_table = RT_TABLE_LOCAL;
  msg.rt.rtm_protocol = RTPROT_STATIC;
  msg.rt.rtm_scope = RT_SCOPE_HOST;
  msg.rt.rtm_type = RTN_LOCAL;
  uint32_t be = htonl(ip);
  uint32_t oif = uint32_t(loopbackIndex_);
  size_t len = NLMSG_LENGTH(sizeof(rtmsg));
  auto attr = [&](int attrType, const void* data) {
    // Attributes are placed by offset from the start of msg: len is 28 after the two headers, 36
    // after the first attribute and 44 after the second.
    auto* rta = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&msg) + NLMSG_ALIGN(len));
    rta->rta_type = uint16_t(attrType);
    rta->rta_len = RTA_LENGTH(4);
    std::memcpy(RTA_DATA(rta), data, 4);
    len = NLMSG_ALIGN(len) + RTA_ALIGN(rta->rta_len);
  };
  attr(RTA_DST, &be);
  attr(RTA_OIF, &oif);
  msg.nh.nlmsg_len = uint32_t(len);
  if (send(fd_, &msg, len, 0) < 0) {
    error = std::string("netlink send: ") + std::strerror(errno);
    return false;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("netlink recv: ") + std::strerror(errno);
      return false;
    }
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, size_t(n)); h = NLMSG_NEXT(h, n)) {
      // Replies to other requests are passed over; an acknowledgement is an NLMSG_ERROR whose
      // error is 0.
      if (h->nlmsg_seq != seq_ || h->nlmsg_type != NLMSG_ERROR) continue;
      int code = -reinterpret_cast<nlmsgerr*>(NLMSG_DATA(h))->error;
      // A route already there on add, or already gone on delete, is the wanted state and counts as
      // success.
      if (code == 0 || (type == RTM_NEWROUTE && code == EEXIST) ||
          (type == RTM_DELROUTE && code == ESRCH))
        return true;
      error = std::string("netlink: ") + std::strerror(code);
      return false;
    }
  }
}

bool AddressTable::acquire(uint32_t ip, std::string& error) {
  int& users = users_[ip];
  if (users++ > 0 || fd_ < 0) return true;
  if (!request(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, ip, error)) {
    // Drops the count just made, so that a later acquire asks the kernel again.
    users_.erase(ip);
    return false;
  }
  return true;
}

void AddressTable::release(uint32_t ip) {
  auto it = users_.find(ip);
  if (it == users_.end()) return;
  if (--it->second > 0) return;
  users_.erase(it);
  std::string ignored;
  if (fd_ >= 0) request(RTM_DELROUTE, 0, ip, ignored);
}

void AddressTable::clear() {
  std::string ignored;
  // One delete per address, however many users it has; a later release of it finds no entry and
  // returns.
  if (fd_ >= 0)
    for (auto& [ip, users] : users_) request(RTM_DELROUTE, 0, ip, ignored);
  users_.clear();
}

}  // namespace zebsim
