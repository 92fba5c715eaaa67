#include "protocol/discovery/detail/ScanTable.h"

#include <cstring>
#include <utility>

namespace zebplus::detail {

ScanTable::ScanTable() {
  entries_.reserve(kInitialCapacity);
  addresses_.reserve(kInitialCapacity);
}

ScanTable::Insertion ScanTable::insert(std::uint32_t address, const unsigned char mac[6],
                                       std::uint16_t port) {
  std::vector<int>& same = byAddress_[address];
  for (std::size_t i = 0; i < same.size(); ++i) {
    ScanTableEntry& e = entries_[static_cast<std::size_t>(same[i])];
    if (std::memcmp(e.macAddress, mac, 6) != 0) continue;
    bool awaitingXml = e.httpPort == 80 && e.binaryAnswer >= 0 && e.xmlAnswer < 0;
    if (e.httpPort == port || awaitingXml) {
      e.httpPort = port;
      return {same[i], static_cast<int>(i), false};
    }
  }
  // Grow by doubling while one slot stays free for the address list's terminating zero.
  if (count() >= capacity_ - 1) {
    capacity_ *= 2;
    entries_.reserve(static_cast<std::size_t>(capacity_));
    addresses_.reserve(static_cast<std::size_t>(capacity_));
  }
  ScanTableEntry e;
  std::memcpy(e.macAddress, mac, 6);
  e.httpPort = port;
  entries_.push_back(e);
  addresses_.push_back(address);
  int position = count() - 1;
  same.push_back(position);
  return {position, static_cast<int>(same.size()) - 1, true};
}

ScanTable::Insertion ScanTable::insertBinary(std::uint32_t address, const unsigned char mac[6]) {
  auto same = byAddress_.find(address);
  if (same != byAddress_.end()) {
    for (std::size_t i = 0; i < same->second.size(); ++i) {
      const ScanTableEntry& e = entries_[static_cast<std::size_t>(same->second[i])];
      if (e.heardBinary && std::memcmp(e.macAddress, mac, 6) == 0)
        return {same->second[i], static_cast<int>(i), false};
    }
  }
  Insertion ins = insert(address, mac, 80);
  entries_[static_cast<std::size_t>(ins.position)].heardBinary = true;
  return ins;
}

std::vector<ScanTableEntry> ScanTable::takeEntries() {
  byAddress_.clear();
  return std::exchange(entries_, {});
}

std::vector<std::uint32_t> ScanTable::takeAddresses() { return std::exchange(addresses_, {}); }

}  // namespace zebplus::detail
