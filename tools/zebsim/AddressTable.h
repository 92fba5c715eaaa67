#pragma once
// AddressTable: makes the simulated devices' IPv4 addresses local to the simulator's
// namespace and names the lab interface on which the devices are reached. By default each
// address is a /32 route of type local (through rtnetlink): the namespace then answers ARP
// for it on the lab interface with that interface's one MAC, delivers unicast and TCP to it,
// and lets answers leave with it as source. Local routes rather than interface addresses:
// ten thousand of them are made in well under a second, addresses take tens of seconds.
//
// With own links (scripts/lab --own-links) every device has a link of its own whose
// hardware address is the device's MAC; its address is then a /32 interface address on that
// link, so that (with arp_ignore=1) only that link answers ARP for it, with the device's MAC.
//
// Several devices may share an address on one link: it is counted and removed with its last
// user. Without an interface (tests on loopback) the table only counts and touches nothing.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace zebsim {

class AddressTable {
 public:
  AddressTable() = default;
  ~AddressTable();
  AddressTable(const AddressTable&) = delete;
  AddressTable& operator=(const AddressTable&) = delete;

  // Binds the table to the lab interface; false with a message when it does not exist.
  // `ownLinks`: the devices' addresses go on the links that carry their MACs.
  bool open(const std::string& interfaceName, bool ownLinks, std::string& error);
  bool active() const { return fd_ >= 0; }
  bool ownLinks() const { return ownLinks_; }
  int interfaceIndex() const { return ifindex_; }
  // The index of the link whose hardware address is `mac`; 0 when there is none.
  int linkOf(const std::array<uint8_t, 6>& mac) const;

  // One more user of `ip` on `link` (0: the shared lab interface); the address is added when
  // it is the first. False on failure.
  bool acquire(uint32_t ip, int link, std::string& error);
  // One user less; the address is removed with its last user.
  void release(uint32_t ip, int link);
  // Removes every address this table added.
  void clear();

 private:
  static uint64_t key(uint32_t ip, int link) { return uint64_t(uint32_t(link)) << 32 | ip; }
  bool request(int type, int flags, uint32_t ip, int link, std::string& error);
  bool routeRequest(int type, int flags, uint32_t ip, std::string& error);
  bool addressRequest(int type, int flags, uint32_t ip, int link, std::string& error);
  bool transact(const void* msg, size_t len, int type, std::string& error);

  int fd_ = -1;
  int ifindex_ = 0;
  int loopbackIndex_ = 0;
  bool ownLinks_ = false;
  uint32_t seq_ = 1;
  std::unordered_map<uint64_t, int> users_;
  std::unordered_map<uint64_t, int> links_;  // hardware address -> link index
};

}  // namespace zebsim
