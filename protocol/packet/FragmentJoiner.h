#pragma once
// Joins the fragments of a large payload on receipt. One per connection: it keeps at most
// one partial packet.
//
// A packet with flag 0x80 starts the partial packet (stored with the flag cleared) or is
// appended to it. The next packet without the flag completes it when its command word
// matches (the joined packet keeps the first fragment's header); otherwise the warning
// "extensions-mismatch" goes to the general log (Logger::warn, so also to standard error where
// the program asked for that), the partial packet is dropped and the new
// packet is handed on as local error 0x106. Joined payloads are capped (kMaxJoined): a peer
// that keeps sending fragments past the cap gets its fragments dropped and the final one
// reported as local error 0x106, so memory stays bounded.
//
// Value tables of fragments are not carried over: large payloads are sent without one.
// Not thread-safe; the connection's receive path owns it.
#include "protocol/packet/ZebPacket.h"

namespace zebplus::detail {

class FragmentJoiner {
 public:
  static constexpr int kMaxJoined = 16 * 1024 * 1024;

  FragmentJoiner() = default;
  FragmentJoiner(const FragmentJoiner&) = delete;
  FragmentJoiner& operator=(const FragmentJoiner&) = delete;
  ~FragmentJoiner() { reset(); }

  // Takes ownership of a complete received packet (payload length already set). Returns
  // the packet to hand on (the packet itself, the joined packet or a local error), or null
  // while a partial packet is being collected.
  ZebPacket* accept(ZebPacket* packet);

  // Drops a partial packet (the connection closed).
  void reset();
  bool pending() const { return partial_ != nullptr || discarding_; }

 private:
  ZebPacket* append(ZebPacket* into, const ZebPacket* fragment);

  ZebPacket* partial_ = nullptr;
  bool discarding_ = false;  // fragments past the cap are being dropped
};

}  // namespace zebplus::detail
