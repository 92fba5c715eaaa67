/*
 * Keeps the devices in a vector and finds them through hash maps that hold positions in it, so a
 * device's index stays its identity while its address changes. The constructor fills the maps,
 * installAddresses then claims each nonzero address, and later moves go through setAddress, which
 * updates interface, map and cached XML together.
 */
#include "tools/zebsim/DeviceTable.h"

#include <algorithm>

#include "tools/zebsim/ScanMessages.h"

namespace zebsim {

static uint64_t macKey(const Mac& m) {
  uint64_t k = 0;
  for (uint8_t b : m) k = k << 8 | b;
  return k;
}

// devices_ is declared first and so initialised first, which lets xml_ and links_ take their size
// from it after the move.
DeviceTable::DeviceTable(std::vector<Device> devices, AddressTable& addresses)
    : devices_(std::move(devices)),
      addresses_(addresses),
      xml_(devices_.size()),
      links_(devices_.size(), 0) {
  for (size_t i = 0; i < devices_.size(); ++i) {
    byMac_[macKey(devices_[i].mac)].push_back(i);
    index(i);
  }
}

bool DeviceTable::installAddresses(std::string& error) {
  for (size_t i = 0; i < devices_.size(); ++i) {
    const Device& d = devices_[i];
    if (addresses_.ownLinks()) {
      links_[i] = addresses_.linkOf(d.mac);
      if (links_[i] == 0) {
        error = "no link of its own for " + formatMac(d.mac);
        return false;
      }
    }
    if (d.ip != 0 && !addresses_.acquire(d.ip, links_[i], error)) return false;
  }
  return true;
}

const std::vector<size_t>& DeviceTable::byMac(const Mac& mac) const {
  static const std::vector<size_t> none;
  auto it = byMac_.find(macKey(mac));
  return it == byMac_.end() ? none : it->second;
}

long DeviceTable::byAddressPort(uint32_t ip, uint16_t port) const {
  auto it = byAddressPort_.find(key(ip, port));
  if (it == byAddressPort_.end() || it->second.empty()) return -1;
  return long(it->second.front());
}

void DeviceTable::index(size_t i) {
  const Device& d = devices_[i];
  byAddressPort_[key(d.ip, d.zebPort)].push_back(i);
  if (d.httpPort != d.zebPort) byAddressPort_[key(d.ip, d.httpPort)].push_back(i);
}

// Must run while the device still holds its old address, because the map keys are rebuilt from it.
void DeviceTable::unindex(size_t i) {
  const Device& d = devices_[i];
  for (uint16_t port : {d.zebPort, d.httpPort}) {
    auto it = byAddressPort_.find(key(d.ip, port));
    if (it == byAddressPort_.end()) continue;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), i), v.end());
    if (v.empty()) byAddressPort_.erase(it);
  }
}

bool DeviceTable::setAddress(size_t i, uint32_t ip, uint32_t mask, uint32_t gateway,
                             std::string& error) {
  Device& d = devices_[i];
  if (ip != d.ip) {
    // The new address is acquired before the old one is released, so a failure here leaves the
    // device exactly as it was.
    if (ip != 0 && !addresses_.acquire(ip, links_[i], error)) return false;
    if (d.ip != 0) addresses_.release(d.ip, links_[i]);
    unindex(i);
    d.ip = ip;
    index(i);
  }
  d.mask = mask;
  d.gateway = gateway;
  changed(i);
  return true;
}

const std::string& DeviceTable::xml(size_t i) {
  // An empty string means not built yet; changed() clears it.
  if (xml_[i].empty()) xml_[i] = buildXmlAnswer(devices_[i]);
  return xml_[i];
}

}  // namespace zebsim
