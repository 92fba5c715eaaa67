#pragma once
// Helpers of the packet tests: byte vectors and received packets made from raw frames.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "protocol/packet/StreamAccess.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebPacket.h"

namespace packettest {

using Bytes = std::vector<unsigned char>;

inline Bytes bytes(const unsigned char* p, int n) { return Bytes(p, p + n); }

// A packet as the transport hands it on: TPKT frame received, payload length set.
inline zebplus::detail::ZebPacket* receive(const Bytes& frame) {
  using zebplus::detail::ZebPacket;
  const int capacity = ZebPacket::framedCapacity(frame.data());
  if (capacity < 0 || static_cast<int>(frame.size()) != capacity + ZebPacket::kWireBytes)
    return nullptr;
  ZebPacket* p = ZebPacket::allocate(capacity);
  std::memcpy(p->wire(), frame.data(), frame.size());
  if (!p->finishReceive()) {
    ZebPacket::release(p);
    return nullptr;
  }
  return p;
}

// A frame of header fields, payload and optional value table (flag 0x40 when present).
inline Bytes frame(unsigned char action, const Bytes& payload, const Bytes& table = {},
                   unsigned long command = 0x01020304) {
  const int total = 20 + static_cast<int>(payload.size() + table.size());
  Bytes f = {3,
             0,
             static_cast<unsigned char>(total >> 8),
             static_cast<unsigned char>(total),
             static_cast<unsigned char>(command >> 24),
             static_cast<unsigned char>(command >> 16),
             static_cast<unsigned char>(command >> 8),
             static_cast<unsigned char>(command),
             static_cast<unsigned char>(action | (table.empty() ? 0 : 0x40)),
             0x05,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             static_cast<unsigned char>(payload.size() >> 8),
             static_cast<unsigned char>(payload.size())};
  f.insert(f.end(), payload.begin(), payload.end());
  f.insert(f.end(), table.begin(), table.end());
  return f;
}

// An input stream over a received frame.
inline void adopt(zebplus::ZebInputStream& in, const Bytes& f) {
  zebplus::detail::StreamAccess::adopt(in, receive(f));
}

}  // namespace packettest
