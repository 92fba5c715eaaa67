/*
 * Keeps one window's devices in two parallel vectors, with hash maps that find a device's earlier
 * positions and count the entries at each address. A binary answer first looks for an entry
 * already marked as heard in binary, and otherwise goes through the general insertion with port
 * 80. Positions are vector indexes, so they survive growth. Entries and addresses are handed over
 * separately, and taking the entries also clears both maps.
 */
#include "protocol/discovery/detail/ScanTable.h"

#include <cstring>
#include <utility>

namespace zebplus::detail {

bool ScanTable::Key::operator==(const Key& o) const {
  return address == o.address && std::memcmp(mac, o.mac, 6) == 0;
}

std::size_t ScanTable::KeyHash::operator()(const Key& k) const {
  std::uint64_t v = k.address;
  // The byte about to be shifted out is XORed back in: address and MAC make 80 bits, v holds 64.
  for (unsigned char b : k.mac) v = (v << 8 | b) ^ (v >> 56);
  v ^= static_cast<std::uint64_t>(k.address) << 32;
  v *= 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(v ^ (v >> 29));
}

ScanTable::Key ScanTable::keyOf(std::uint32_t address, const unsigned char mac[6]) {
  Key k{address, {}};
  std::memcpy(k.mac, mac, 6);
  return k;
}

ScanTable::ScanTable(int maxEntries) : maxEntries_(maxEntries) {
  entries_.reserve(kInitialCapacity);
  addresses_.reserve(kInitialCapacity);
}

ScanTable::Insertion ScanTable::insert(std::uint32_t address, const unsigned char mac[6],
                                       std::uint16_t port) {
  const Key key = keyOf(address, mac);
  auto same = byDevice_.find(key);
  if (same != byDevice_.end()) {
    for (int position : same->second) {
      ScanTableEntry& e = entries_[static_cast<std::size_t>(position)];
      // With binaryAnswer set, an entry opened at port 80 takes an XML answer's 8080 instead of a
      // second entry being appended.
      bool awaitingXml = e.httpPort == 80 && e.binaryAnswer >= 0 && e.xmlAnswer < 0;
      if (e.httpPort == port || awaitingXml) {
        e.httpPort = port;
        return {position, e.entryIndex, false};
      }
    }
  }
  if (count() >= maxEntries_) return {-1, -1, false};
  // Grow by doubling while one slot stays free for the address list's terminating zero.
  if (count() >= capacity_ - 1) {
    capacity_ *= 2;
    entries_.reserve(static_cast<std::size_t>(capacity_));
    addresses_.reserve(static_cast<std::size_t>(capacity_));
  }
  ScanTableEntry e;
  std::memcpy(e.macAddress, mac, 6);
  e.httpPort = port;
  e.entryIndex = perAddress_[address]++;
  entries_.push_back(e);
  addresses_.push_back(address);
  int position = count() - 1;
  byDevice_[key].push_back(position);
  return {position, e.entryIndex, true};
}

ScanTable::Insertion ScanTable::insertBinary(std::uint32_t address, const unsigned char mac[6]) {
  auto same = byDevice_.find(keyOf(address, mac));
  if (same != byDevice_.end()) {
    for (int position : same->second) {
      const ScanTableEntry& e = entries_[static_cast<std::size_t>(position)];
      if (e.heardBinary) return {position, e.entryIndex, false};
    }
  }
  Insertion ins = insert(address, mac, 80);
  // A refused insertion has position -1, which must not be used as an index.
  if (!ins.refused()) entries_[static_cast<std::size_t>(ins.position)].heardBinary = true;
  return ins;
}

std::vector<ScanTableEntry> ScanTable::takeEntries() {
  byDevice_.clear();
  perAddress_.clear();
  return std::exchange(entries_, {});
}

std::vector<std::uint32_t> ScanTable::takeAddresses() { return std::exchange(addresses_, {}); }

}  // namespace zebplus::detail
