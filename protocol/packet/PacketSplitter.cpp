/*
 * Turns a payload stream into one packet or a chain linked through `next`. `build` has the stream
 * write the wire bytes before its block is extracted, then corrects lengths and flags per packet.
 * It goes one of three ways: payload and table in one block, a single plain packet, or a split in
 * which the stream's own block becomes the head and the rest is copied into new blocks.
 */
#include "protocol/packet/PacketSplitter.h"

#include <cstring>

#include "protocol/packet/Exception.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebOutputStream.h"

namespace zebplus::detail {
namespace {

void put16(unsigned char* p, int v) {
  // High byte first: 0xFFE0 is stored as FF E0.
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

void releaseChain(ZebPacket* p) {
  while (p) {
    ZebPacket* next = p->next;
    ZebPacket::release(p);
    p = next;
  }
}

}  // namespace

ZebPacket* PacketSplitter::build(ZebOutputStream& payload, const ZebHeader& header) {
  const int n = payload.size();
  if (const ZebOutputStream* table = payload.getValueTable()) {
    const int t = table->size();
    if (n + t >= ZebPacket::kMaxFragment) Exception::doThrow(BadParameter);
    // The table goes behind the payload in the same block, so the packet stays contiguous.
    std::memcpy(payload.reserve(t), table->getPayload(), static_cast<std::size_t>(t));
    payload.getZebPacket(header);
    ZebPacket* packet = payload.extractPacket();
    // Counts the payload alone: with 100 payload and 20 table bytes this is 100, and the flag
    // below announces the table behind it.
    packet->payloadLength = n;
    put16(packet->wire() + ZebPacket::kPayloadLengthAt, n);
    packet->wire()[ZebPacket::kActionAt] |= ZebPacket::kFlagValueTable;
    return packet;
  }

  payload.getZebPacket(header);
  if (n <= ZebPacket::kMaxFragment) return payload.extractPacket();

  // Copy the tail fragments first: should memory run out, the stream is left as it was.
  const unsigned char* first = payload.getPacket()->wire();
  ZebPacket* tail = nullptr;
  ZebPacket** link = &tail;
  try {
    // With n = 140000 the tail gets 65504 bytes from offset 65504 and 8992 from offset 131008; the
    // head keeps the first 65504.
    for (int at = ZebPacket::kMaxFragment; at < n; at += ZebPacket::kMaxFragment) {
      const int length = n - at < ZebPacket::kMaxFragment ? n - at : ZebPacket::kMaxFragment;
      ZebPacket* fragment = ZebPacket::allocate(length);
      std::memcpy(fragment->wire(), first, ZebPacket::kWireBytes);
      std::memcpy(fragment->payload(), first + ZebPacket::kWireBytes + at,
                  static_cast<std::size_t>(length));
      fragment->payloadLength = length;
      fragment->setTpktLength(ZebPacket::kWireBytes + length);
      put16(fragment->wire() + ZebPacket::kPayloadLengthAt, length);
      if (at + length < n) fragment->wire()[ZebPacket::kActionAt] |= ZebPacket::kFlagMoreFragments;
      *link = fragment;
      // Linking each fragment at once keeps the order and lets the catch block release all that
      // were built.
      link = &fragment->next;
    }
  } catch (...) {
    releaseChain(tail);
    throw;
  }
  ZebPacket* head = payload.extractPacket();
  head->payloadLength = ZebPacket::kMaxFragment;
  head->setTpktLength(ZebPacket::kWireBytes + ZebPacket::kMaxFragment);
  put16(head->wire() + ZebPacket::kPayloadLengthAt, ZebPacket::kMaxFragment);
  // Set only after the tail has copied these wire bytes; otherwise the last fragment would inherit
  // the flag.
  head->wire()[ZebPacket::kActionAt] |= ZebPacket::kFlagMoreFragments;
  head->next = tail;
  return head;
}

int PacketSplitter::count(const ZebPacket* first) {
  int n = 0;
  for (; first; first = first->next) ++n;
  return n;
}

}  // namespace zebplus::detail
