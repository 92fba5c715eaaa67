#pragma once
// The table a scan window fills: one entry per device, told apart by IPv4 address, MAC
// address and HTTP port, with a parallel array of the entries' addresses. Internal to the
// scanner; guarded by the library lock.
//
// Insertion rule: among the entries with the same address, in order, the first whose MAC
// equals the given one and whose port equals the given one - or whose port is still the 80
// of a binary answer that no XML answer has joined yet - is the device's entry, and takes
// the given port. Otherwise a new entry is appended. A binary answer carries no port: it
// belongs to the entry with its MAC that a binary answer opened or joined before, whatever
// port an XML answer gave that entry since (a device heard on two links answers binary, XML,
// binary, XML), and leaves the port alone. The entry index is the number of
// same-address entries before the entry. Only entries with the same address and MAC can
// match, so the table is indexed by both: thousands of answers in one window cost no
// quadratic walk, not even when a host sends them all with one address and ever new MACs.
//
// A window's table has a limit (`maxEntries`): beyond it no entry is created, so a flood of
// made-up answers cannot grow it without bound; the caller counts what was turned away.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zebplus::detail {

struct ScanTableEntry {
  unsigned char macAddress[6] = {};
  std::uint16_t httpPort = 80;
  int entryIndex = 0;     // ordinal among the entries with the same address
  int binaryAnswer = -1;  // position in the window's stored answers, -1 for none
  int xmlAnswer = -1;
  bool heardBinary = false;  // a binary answer opened or joined it (kept or not)
};

class ScanTable {
 public:
  static constexpr int kInitialCapacity = 256;
  // More devices than a /16 holds, each heard on two links.
  static constexpr int kDefaultMaxEntries = 131072;

  struct Insertion {
    int position;    // of the entry in the table; -1 when the limit turned a new one away
    int entryIndex;  // ordinal among same-address entries
    bool created;
    bool refused() const { return position < 0; }
  };

  explicit ScanTable(int maxEntries = kDefaultMaxEntries);

  Insertion insert(std::uint32_t address, const unsigned char mac[6], std::uint16_t port);
  // The insertion of a binary answer (port 80 for a new entry).
  Insertion insertBinary(std::uint32_t address, const unsigned char mac[6]);

  int count() const { return static_cast<int>(entries_.size()); }
  int capacity() const { return capacity_; }
  ScanTableEntry& entry(int position) { return entries_[static_cast<std::size_t>(position)]; }
  const ScanTableEntry& entry(int position) const {
    return entries_[static_cast<std::size_t>(position)];
  }
  std::uint32_t address(int position) const {
    return addresses_[static_cast<std::size_t>(position)];
  }

  // Hands over the entries (arrival order) and their addresses (parallel), leaving the
  // table empty.
  std::vector<ScanTableEntry> takeEntries();
  std::vector<std::uint32_t> takeAddresses();

 private:
  std::vector<ScanTableEntry> entries_;
  std::vector<std::uint32_t> addresses_;  // keeps room for one terminating zero
  struct Key {
    std::uint32_t address;
    unsigned char mac[6];
    bool operator==(const Key& o) const;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  static Key keyOf(std::uint32_t address, const unsigned char mac[6]);

  std::unordered_map<Key, std::vector<int>, KeyHash> byDevice_;  // positions, in order
  std::unordered_map<std::uint32_t, int> perAddress_;            // entries at each address
  int capacity_ = kInitialCapacity;
  int maxEntries_;
};

}  // namespace zebplus::detail
