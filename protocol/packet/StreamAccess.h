#pragma once
// Library-internal access to the private parts of ZebInputStream: the runtime's waiting
// list, the wait state and the adoption of received packets. Used by the runtime (callback
// delivery, synchronous hand-over) and the connection code; never by applications.
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebPacket.h"

namespace zebplus::detail {

struct StreamAccess {
  // The stream takes ownership of a received packet and reads from its payload start.
  static void adopt(ZebInputStream& s, ZebPacket* packet) { s.setPayload(packet); }

  // The stream now waits for the reply to `request` (state 1); its previous packet is
  // released.
  static void startWaiting(ZebInputStream& s, ZebPacket* request) {
    s.release();
    s.request_ = request;
    s.waitState_.store(1, std::memory_order_release);
  }
  // Hands the reply to a waiting stream (state 2). Call under the library lock.
  static void deliver(ZebInputStream& s, ZebPacket* reply) {
    s.setPayload(reply);
    s.request_ = nullptr;
    s.waitState_.store(2, std::memory_order_release);
  }
  static int waitState(const ZebInputStream& s) {
    return s.waitState_.load(std::memory_order_acquire);
  }
  // Leaves the wait without a reply (used by ResponseWait::cancel).
  static void stopWaiting(ZebInputStream& s) {
    s.request_ = nullptr;
    s.waitState_.store(0, std::memory_order_release);
  }
  static ZebPacket* request(const ZebInputStream& s) { return s.request_; }
  static ZebInputStream*& next(ZebInputStream& s) { return s.next_; }
};

}  // namespace zebplus::detail
