#pragma once
// The result of the last finished scan window, as callers read it: the sorted address
// list, the table entries in arrival order and the stored answers. Internal to the
// scanner; every member runs under the library lock, except that the address list's
// storage is handed out to NetworkScanner::getDeviceList without it.
//
// Replaced as a whole when the next window ends; the stored answers can be released
// earlier, after which no entry reports an answer.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "protocol/discovery/AutoDetectResponseStruct.h"
#include "protocol/discovery/detail/ScanTable.h"
#include "protocol/discovery/detail/StoredAnswer.h"

namespace zebplus::detail {

class PublishedScan {
 public:
  PublishedScan();
  // Builds the published form of a finished window: `addresses` parallel to `entries`.
  PublishedScan(std::vector<std::uint32_t> addresses, std::vector<ScanTableEntry> entries,
                std::vector<StoredAnswer> answers);

  // Zero-terminated, ascending by the addresses' numeric (big-endian) value.
  const unsigned long* addressList() const { return addresses_.data(); }
  // Whether the address lists of two windows differ (compared up to the first zero or the
  // first difference, which with sorted lists means: as multisets).
  bool sameAddresses(const PublishedScan& other) const;

  int count() const { return static_cast<int>(entries_.size()); }

  int getDeviceInfo(int index, char* buffer, int length) const;
  int getXmlDeviceDetails(std::uint32_t address, int index, char* buffer, int length) const;
  // Copies the 32 bytes of the binary answer at (address, entry index); 0, or -1 when none.
  int getDeviceDetails(std::uint32_t address, int index,
                       types::AutoDetectResponseStruct* out) const;

  void releaseAnswers();

 private:
  static std::uint64_t key(std::uint32_t address, int index) {
    return (static_cast<std::uint64_t>(address) << 32) | static_cast<std::uint32_t>(index);
  }

  std::vector<unsigned long> addresses_;
  std::vector<ScanTableEntry> entries_;
  std::vector<StoredAnswer> answers_;
  // Newest answer of each kind for (address, entry index): what a walk of the answers from
  // the newest would find first.
  std::unordered_map<std::uint64_t, int> newestBinary_;
  std::unordered_map<std::uint64_t, int> newestXml_;
};

}  // namespace zebplus::detail
