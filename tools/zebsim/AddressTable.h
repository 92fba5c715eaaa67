#pragma once
// AddressTable: makes the simulated devices' IPv4 addresses local to the simulator's
// namespace, each as a /32 route of type local (through rtnetlink), and names the lab
// interface on which the devices are reached. The namespace then answers ARP for each
// address on that interface, delivers unicast and TCP to it, and lets answers leave with it
// as source. Local routes rather than interface addresses: ten thousand of them are made in
// well under a second, addresses take tens of seconds. Several devices may share an
// address: it is counted and removed with its last user. Without an interface (tests on
// loopback) the table only counts and touches nothing.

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
  bool open(const std::string& interfaceName, std::string& error);
  bool active() const { return fd_ >= 0; }
  int interfaceIndex() const { return ifindex_; }

  // One more user of `ip`; the address is added when it is the first. False on failure.
  bool acquire(uint32_t ip, std::string& error);
  // One user less; the address is removed with its last user.
  void release(uint32_t ip);
  // Removes every address this table added.
  void clear();

 private:
  bool request(int type, int flags, uint32_t ip, std::string& error);

  int fd_ = -1;
  int ifindex_ = 0;
  int loopbackIndex_ = 0;
  uint32_t seq_ = 1;
  std::unordered_map<uint32_t, int> users_;
};

}  // namespace zebsim
