/*
 * Insertions and removals change the deque and its per-sequence counter together, which lets find
 * trust a zero count.
 */
#include "protocol/connection/SentList.h"

#include <algorithm>

#include "protocol/packet/ZebPacket.h"

namespace zebplus::detail {

void SentList::push_back(ZebPacket* packet) {
  packets_.push_back(packet);
  ++perSequence_[static_cast<std::uint8_t>(packet->sequence())];
}

SentList::const_iterator SentList::erase(const_iterator at) {
  // Counted down before the erase invalidates `at`; the packet must still exist, with the sequence
  // it was pushed with.
  --perSequence_[static_cast<std::uint8_t>((*at)->sequence())];
  return packets_.erase(at);
}

bool SentList::remove(ZebPacket* packet) {
  auto at = std::find(packets_.cbegin(), packets_.cend(), packet);
  if (at == packets_.cend()) return false;
  erase(at);
  return true;
}

SentList::const_iterator SentList::find(std::uint32_t command, int sequence) const {
  // The range test comes first because the cast would turn 256 into 0 and consult another number's
  // counter.
  if (sequence < 0 || sequence > 0xFF || perSequence_[static_cast<std::uint8_t>(sequence)] == 0)
    return end();
  return std::find_if(packets_.begin(), packets_.end(), [&](const ZebPacket* p) {
    return p->sequence() == sequence && p->command() == command;
  });
}

}  // namespace zebplus::detail
