/*
 * Keeps a use count for each pair of address and link, and turns the first and last use of a pair
 * into a request to the kernel. Until open() has succeeded there is no socket, and acquire() and
 * release() only count. A request becomes a local route when the link is 0 and an interface
 * address otherwise; transact() then sends it and blocks until the acknowledgement arrives. One
 * socket and one sequence counter serve all requests without a lock, so calls must not overlap.
 */
#include "tools/zebsim/AddressTable.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_addr.h>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zebsim {

namespace {

// The first byte ends up highest: 02-4c-56-00-00-01 gives 0x024c56000001. Exactly six bytes are
// read, so the caller checks the length first.
uint64_t macKey(const uint8_t* mac) {
  uint64_t k = 0;
  for (int i = 0; i < 6; ++i) k = k << 8 | mac[i];
  return k;
}

// Appends a 4-byte attribute to the netlink message in `buf` of length `len`.
void putAttribute(char* buf, size_t& len, int type, uint32_t value) {
  // There is no bounds check here: each call takes 8 bytes (4 of header, 4 of value), so the two
  // or three calls per message use 16 or 24 of the 64 bytes in attrs.
  auto* rta = reinterpret_cast<rtattr*>(buf + NLMSG_ALIGN(len));
  rta->rta_type = uint16_t(type);
  rta->rta_len = RTA_LENGTH(4);
  std::memcpy(RTA_DATA(rta), &value, 4);
  len = NLMSG_ALIGN(len) + RTA_ALIGN(rta->rta_len);
}

}  // namespace

// Routes and addresses outlive the socket that made them, so they are removed while it is still
// open.
AddressTable::~AddressTable() {
  clear();
  if (fd_ >= 0) close(fd_);
}

bool AddressTable::open(const std::string& interfaceName, bool ownLinks, std::string& error) {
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
  ownLinks_ = ownLinks;
  if (ownLinks_) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
      error = std::string("listing the links: ") + std::strerror(errno);
      return false;
    }
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      // getifaddrs gives an interface one entry per address, and the address may be null; only the
      // AF_PACKET entries carry the hardware address.
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
      // The lab interface is left out, so its own MAC does not resolve to a link.
      if (ll->sll_halen != 6 || ll->sll_ifindex == ifindex_) continue;
      links_[macKey(ll->sll_addr)] = ll->sll_ifindex;
    }
    freeifaddrs(list);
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
    // Back to -1 so that active() stays false and the destructor does not close the descriptor
    // twice.
    fd_ = -1;
    return false;
  }
  return true;
}

// Without own links the map stays empty and the answer is 0, which request() takes as the shared
// route case.
int AddressTable::linkOf(const std::array<uint8_t, 6>& mac) const {
  auto it = links_.find(macKey(mac.data()));
  return it == links_.end() ? 0 : it->second;
}

// Callers name the operation by its route type; for a real link it is translated to the matching
// address type.
bool AddressTable::request(int type, int flags, uint32_t ip, int link, std::string& error) {
  if (link == 0) return routeRequest(type, flags, ip, error);
  return addressRequest(type == RTM_NEWROUTE ? RTM_NEWADDR : RTM_DELADDR, flags, ip, link, error);
}

bool AddressTable::routeRequest(int type, int flags, uint32_t ip, std::string& error) {
  struct {
    nlmsghdr nh;
    rtmsg rt;
    char attrs[64];
  } msg{};
  msg.nh.nlmsg_type = uint16_t(type);
  msg.nh.nlmsg_flags = uint16_t(NLM_F_REQUEST | NLM_F_ACK | flags);
  msg.nh.nlmsg_seq = ++seq_;
  msg.rt.rtm_family = AF_INET;
  msg.rt.rtm_dst_len = 32;
  // The local table, host scope and type RTN_LOCAL together make the kernel treat the address as
  // its own.
  msg.rt.rtm_table = RT_TABLE_LOCAL;
  msg.rt.rtm_protocol = RTPROT_STATIC;
  msg.rt.rtm_scope = RT_SCOPE_HOST;
  msg.rt.rtm_type = RTN_LOCAL;
  size_t len = NLMSG_LENGTH(sizeof(rtmsg));
  putAttribute(reinterpret_cast<char*>(&msg), len, RTA_DST, htonl(ip));
  putAttribute(reinterpret_cast<char*>(&msg), len, RTA_OIF, uint32_t(loopbackIndex_));
  msg.nh.nlmsg_len = uint32_t(len);
  return transact(&msg, len, type, error);
}

bool AddressTable::addressRequest(int type, int flags, uint32_t ip, int link, std::string& error) {
  struct {
    nlmsghdr nh;
    ifaddrmsg ifa;
    char attrs[64];
  } msg{};
  msg.nh.nlmsg_type = uint16_t(type);
  msg.nh.nlmsg_flags = uint16_t(NLM_F_REQUEST | NLM_F_ACK | flags);
  msg.nh.nlmsg_seq = ++seq_;
  msg.ifa.ifa_family = AF_INET;
  msg.ifa.ifa_prefixlen = 32;
  msg.ifa.ifa_scope = RT_SCOPE_UNIVERSE;
  msg.ifa.ifa_index = uint32_t(link);
  size_t len = NLMSG_LENGTH(sizeof(ifaddrmsg));
  putAttribute(reinterpret_cast<char*>(&msg), len, IFA_LOCAL, htonl(ip));
  putAttribute(reinterpret_cast<char*>(&msg), len, IFA_ADDRESS, htonl(ip));
  // A /32 makes no prefix route; the flag keeps it so should the prefix ever change.
  putAttribute(reinterpret_cast<char*>(&msg), len, IFA_FLAGS, IFA_F_NOPREFIXROUTE | IFA_F_NODAD);
  msg.nh.nlmsg_len = uint32_t(len);
  return transact(&msg, len, type, error);
}

bool AddressTable::transact(const void* msg, size_t len, int type, std::string& error) {
  if (send(fd_, msg, len, 0) < 0) {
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
      // An acknowledgement is also an NLMSG_ERROR message, with error 0; anything with another
      // sequence number is skipped.
      if (h->nlmsg_seq != seq_ || h->nlmsg_type != NLMSG_ERROR) continue;
      int code = -reinterpret_cast<nlmsgerr*>(NLMSG_DATA(h))->error;
      bool adding = type == RTM_NEWROUTE || type == RTM_NEWADDR;
      // Adding what exists, or removing what is gone, counts as success because the wanted state
      // already holds. A missing route gives ESRCH, a missing address EADDRNOTAVAIL.
      if (code == 0 || (adding && code == EEXIST) ||
          (!adding && (code == ESRCH || code == EADDRNOTAVAIL)))
        return true;
      error = std::string("netlink: ") + std::strerror(code);
      return false;
    }
  }
}

bool AddressTable::acquire(uint32_t ip, int link, std::string& error) {
  int& users = users_[key(ip, link)];
  if (users++ > 0 || fd_ < 0) return true;
  if (!request(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, ip, link, error)) {
    // Dropping the entry undoes the count, so the next acquire() asks the kernel again.
    users_.erase(key(ip, link));
    return false;
  }
  return true;
}

// After two acquires the first release only lowers the count to 1, and the second sends the
// removal. An unknown pair is ignored, and a failed removal is not reported.
void AddressTable::release(uint32_t ip, int link) {
  auto it = users_.find(key(ip, link));
  if (it == users_.end()) return;
  if (--it->second > 0) return;
  users_.erase(it);
  std::string ignored;
  if (fd_ >= 0) request(RTM_DELROUTE, 0, ip, link, ignored);
}

// Sends one removal per pair whatever its count, taking the address from the key's low 32 bits and
// the link from the high ones.
void AddressTable::clear() {
  std::string ignored;
  if (fd_ >= 0)
    for (auto& [k, users] : users_) request(RTM_DELROUTE, 0, uint32_t(k), int(k >> 32), ignored);
  users_.clear();
}

}  // namespace zebsim
