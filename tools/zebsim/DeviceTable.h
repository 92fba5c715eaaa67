#pragma once
// DeviceTable: the simulator's devices at run time, with the lookups the services need (by
// MAC, by address and port) and the one place where a device's address changes, so that
// the interface addresses, the lookups and the cached XML answer stay in step.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/zebsim/AddressTable.h"
#include "tools/zebsim/Device.h"

namespace zebsim {

class DeviceTable {
 public:
  DeviceTable(std::vector<Device> devices, AddressTable& addresses);

  // Puts every device's address on the interface (with own links: on the link that carries
  // the device's MAC); false with a message on failure, also for a device without its link.
  bool installAddresses(std::string& error);
  // The index of device i's own link; 0 when the devices share the lab interface.
  int link(size_t i) const { return links_[i]; }

  size_t size() const { return devices_.size(); }
  Device& at(size_t i) { return devices_[i]; }
  const Device& at(size_t i) const { return devices_[i]; }

  // Every device with this MAC (one device may be listed under several ports).
  const std::vector<size_t>& byMac(const Mac& mac) const;
  // The first device that has `ip` and serves ZEB+ or HTTP on `port`; -1 when none.
  long byAddressPort(uint32_t ip, uint16_t port) const;

  // Gives device i a new address, mask and gateway.
  bool setAddress(size_t i, uint32_t ip, uint32_t mask, uint32_t gateway, std::string& error);
  // Call after changing a field that the XML answer shows.
  void changed(size_t i) { xml_[i].clear(); }
  // The device's XML answer, built once per change.
  const std::string& xml(size_t i);

 private:
  static uint64_t key(uint32_t ip, uint16_t port) { return uint64_t(ip) << 16 | port; }
  void index(size_t i);
  void unindex(size_t i);

  std::vector<Device> devices_;
  AddressTable& addresses_;
  std::unordered_map<uint64_t, std::vector<size_t>> byMac_;
  std::unordered_map<uint64_t, std::vector<size_t>> byAddressPort_;
  std::vector<std::string> xml_;
  std::vector<int> links_;
};

}  // namespace zebsim
