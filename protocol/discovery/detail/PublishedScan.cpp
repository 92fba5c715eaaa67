/*
 * Freezes a finished scan window into a form callers can query. The constructor sorts the
 * addresses and indexes the stored answers by address and entry index; the getters then read
 * through the entries' answer positions or through those two maps. Both refer to answers by
 * position in one vector, so answers, maps and entry positions have to be dropped together, as
 * releaseAnswers does.
 */
#include "protocol/discovery/detail/PublishedScan.h"

#include <algorithm>
#include <cstring>

#include "protocol/discovery/detail/DeviceDescription.h"

namespace zebplus::detail {
namespace {

std::uint32_t numeric(unsigned long networkOrder) {
  unsigned char b[4];
  std::uint32_t v = static_cast<std::uint32_t>(networkOrder);
  std::memcpy(b, &v, 4);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
         b[3];
}

}  // namespace

// Holds just the terminating zero, so the list can be walked before any window was published.
PublishedScan::PublishedScan() : addresses_(1, 0UL) {}

PublishedScan::PublishedScan(std::vector<std::uint32_t> addresses,
                             std::vector<ScanTableEntry> entries, std::vector<StoredAnswer> answers)
    : entries_(std::move(entries)), answers_(std::move(answers)) {
  addresses_.reserve(addresses.size() + 1);
  for (std::uint32_t a : addresses) addresses_.push_back(a);
  // Only the address list is sorted; the entries stay in arrival order, so a position in one is
  // not an index into the other.
  std::sort(addresses_.begin(), addresses_.end(),
            [](unsigned long x, unsigned long y) { return numeric(x) < numeric(y); });
  // Added after the sort, since zero would otherwise sort to the front and end the list at once.
  addresses_.push_back(0);
  for (int i = 0; i < static_cast<int>(answers_.size()); ++i) {
    const StoredAnswer& a = answers_[static_cast<std::size_t>(i)];
    auto& index = a.kind == StoredAnswer::kBinary ? newestBinary_ : newestXml_;
    index[key(a.address, a.entryIndex)] = i;  // later answers overwrite: newest wins
  }
}

bool PublishedScan::sameAddresses(const PublishedScan& other) const {
  const unsigned long* a = addressList();
  const unsigned long* b = other.addressList();
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    // Both values are equal here, so one zero means both lists end together. A shorter list meets
    // its zero against a non-zero address and returns false above, before either pointer runs past
    // its end.
    if (*a == 0) return true;
  }
}

// An XML answer takes precedence over the text made from a binary one. Gives -1 for a bad index or
// buffer, or when the minimal text does not fit, and 0 when the entry has no stored answer.
int PublishedScan::getDeviceInfo(int index, char* buffer, int length) const {
  if (index < 0 || index >= count()) return -1;
  if (buffer == nullptr || length < 1) return -1;
  const ScanTableEntry& e = entries_[static_cast<std::size_t>(index)];
  if (e.xmlAnswer >= 0) {
    const StoredAnswer& a = answers_[static_cast<std::size_t>(e.xmlAnswer)];
    return DeviceDescription::copyText(a.bytes.get(), a.textLength, buffer, length);
  }
  if (e.binaryAnswer >= 0) {
    const StoredAnswer& a = answers_[static_cast<std::size_t>(e.binaryAnswer)];
    types::AutoDetectResponseStruct answer{};
    std::memcpy(&answer, a.bytes.get(),
                std::min<std::size_t>(sizeof answer, static_cast<std::size_t>(a.length)));
    return DeviceDescription::writeMinimal(answer, buffer, length);
  }
  return 0;
}

int PublishedScan::getXmlDeviceDetails(std::uint32_t address, int index, char* buffer,
                                       int length) const {
  if (buffer == nullptr || length < 1) return 0;
  auto it = newestXml_.find(key(address, index));
  if (it == newestXml_.end()) return 0;
  const StoredAnswer& a = answers_[static_cast<std::size_t>(it->second)];
  return DeviceDescription::copyText(a.bytes.get(), a.textLength, buffer, length);
}

int PublishedScan::getDeviceDetails(std::uint32_t address, int index,
                                    types::AutoDetectResponseStruct* out) const {
  auto it = newestBinary_.find(key(address, index));
  if (it == newestBinary_.end()) return -1;
  const StoredAnswer& a = answers_[static_cast<std::size_t>(it->second)];
  // A null out only asks whether an answer exists. Otherwise the struct is cleared first, so a
  // stored answer shorter than it leaves zeros at the end.
  if (out) {
    *out = {};
    std::memcpy(out, a.bytes.get(),
                std::min<std::size_t>(sizeof *out, static_cast<std::size_t>(a.length)));
  }
  return 0;
}

void PublishedScan::releaseAnswers() {
  answers_.clear();
  answers_.shrink_to_fit();
  newestBinary_.clear();
  newestXml_.clear();
  // -1 marks "no answer"; a position left behind would index the emptied vector.
  for (ScanTableEntry& e : entries_) e.binaryAnswer = e.xmlAnswer = -1;
}

}  // namespace zebplus::detail
