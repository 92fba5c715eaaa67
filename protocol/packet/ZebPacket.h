#pragma once
// The packet buffer of zebplus: one heap block per packet holding the library's bookkeeping,
// then the 20 wire bytes (TPKT prefix and ZEB+ header), then the payload, so that TPKT,
// header and payload (and an appended value table) leave as one contiguous buffer.
//
// Blocks come from a pool: a capacity of 128 payload bytes or less always yields a 128-byte
// block, recycled through a free list of at most 100 blocks; larger blocks are allocated
// with exactly the capacity asked for. The pool is thread-safe (worker and application
// threads both make packets) and counts live blocks.
//
// Internal to the library: streams, runtime, connections, transports, log and discovery use
// it. Applications see packets only through ZebHeader and the streams.
#include <cstddef>
#include <cstdint>

#include "protocol/packet/ResponseCallback.h"

namespace zebplus {

class ZebOutputStream;

namespace detail {

struct ZebPacket {
  static constexpr int kWireBytes = 20;  // TPKT prefix (4) + header (16)
  static constexpr int kHeaderBytes = 16;
  static constexpr int kSmallBlock = 128;  // payload capacity of pooled blocks
  static constexpr int kMaxFreeBlocks = 100;
  static constexpr int kMaxFragment = 0xFFE0;  // largest payload of one packet on the wire

  // Action-byte flags (header byte 4).
  static constexpr unsigned char kFlagValueTable = 0x40;
  static constexpr unsigned char kFlagMoreFragments = 0x80;

  // Offsets of the wire fields, counted from the TPKT prefix.
  static constexpr int kTpktLengthAt = 2;
  static constexpr int kCommandAt = 4;
  static constexpr int kActionAt = 8;
  static constexpr int kSequenceAt = 9;
  static constexpr int kClientIdAt = 10;
  static constexpr int kSessionIdAt = 12;
  static constexpr int kNumAt = 16;
  static constexpr int kPayloadLengthAt = 18;

  // --- bookkeeping -------------------------------------------------------------------
  ResponseCallback callback = nullptr;
  void* context = nullptr;
  int remainingMs = 0;                    // time left before the packet times out
  void* waitEvent = nullptr;              // wake-up event of a synchronous waiter; the runtime's
  const char* source = nullptr;           // URL text of the receiving connection; not owned
  int allocated = 0;                      // payload capacity of this block
  int payloadLength = 0;                  // as received or as written; value table excluded
  ZebOutputStream* valueTable = nullptr;  // of an outgoing packet; owned
  ZebPacket* next = nullptr;              // link for the lists packets wait in

  // --- pool ---------------------------------------------------------------------------
  // A block with room for at least `capacity` payload bytes; bookkeeping and wire bytes
  // zeroed. Throws std::bad_alloc when memory is exhausted.
  static ZebPacket* allocate(int capacity);
  // Returns a block (and its value table) to the pool; null is ignored.
  static void release(ZebPacket* packet);
  // Blocks currently handed out.
  static long liveBlocks();
  // Blocks waiting on the free list.
  static int freeBlocks();

  // A deep copy of the block: wire bytes, payload, received value table, attached table
  // stream; bookkeeping links, callback and waiter are not copied.
  ZebPacket* clone() const;

  // --- layout -------------------------------------------------------------------------
  // The wire bytes start right behind the bookkeeping.
  unsigned char* wire() { return reinterpret_cast<unsigned char*>(this) + sizeof(ZebPacket); }
  const unsigned char* wire() const {
    return reinterpret_cast<const unsigned char*>(this) + sizeof(ZebPacket);
  }
  unsigned char* payload() { return wire() + kWireBytes; }
  const unsigned char* payload() const { return wire() + kWireBytes; }
  unsigned char* header() { return wire() + 4; }
  const unsigned char* header() const { return wire() + 4; }

  // --- wire fields --------------------------------------------------------------------
  std::uint32_t command() const { return get32(kCommandAt); }
  unsigned char actionByte() const { return wire()[kActionAt]; }
  bool hasValueTable() const { return (actionByte() & kFlagValueTable) != 0; }
  bool hasMoreFragments() const { return (actionByte() & kFlagMoreFragments) != 0; }
  int sequence() const { return wire()[kSequenceAt]; }
  int tpktLength() const { return get16(kTpktLengthAt); }
  void setTpktLength(int length);
  // ORs the client id into the (otherwise zero) field when the packet goes to the socket.
  void orClientId(std::uint16_t clientId);

  // Length of the value table that follows the payload: nonzero only with flag 0x40,
  // bounded by the TPKT length and by the block.
  int valueTableLength() const;
  const unsigned char* valueTableBytes() const { return payload() + payloadLength; }

  // Decoded error code for callbacks: action 3: the first payload byte, or the 16-bit code
  // when that byte is 0xF0 and two bytes exist; action 0xFF: 0x100 + the first byte;
  // otherwise 0. An error packet without payload byte reports UnknownError (0xFF) rather
  // than success.
  int errorCode() const;

  // Rewrites the packet in place as a local failure: action 3 (code <= 255) or 0xFF,
  // payload length 1, first payload byte code & 0xFF.
  void makeLocalError(int code);

  // --- receipt ------------------------------------------------------------------------
  // Payload-plus-table capacity announced by a TPKT prefix (L - 20), or -1 when the prefix
  // is not a valid frame (version not 3, or L below 20).
  static int framedCapacity(const unsigned char tpkt[4]);
  // After the L - 4 bytes behind the TPKT prefix arrived: sets payloadLength from the header
  // (flag 0x40) or as L - 20. Returns false when the header's payload length exceeds the
  // frame, which the transport treats as a framing error.
  bool finishReceive();

  // --- datagram form ------------------------------------------------------------------
  // The 16-byte header followed by the payload, without TPKT prefix.
  const unsigned char* datagram() const { return header(); }
  int datagramLength() const { return kHeaderBytes + payloadLength; }
  // A packet holding a received datagram (payload = length - 16); null when shorter than
  // a header. Datagrams carry no value table: a flag 0x40 finds an empty one.
  static ZebPacket* fromDatagram(const void* data, int length);

 private:
  std::uint32_t get32(int at) const;
  int get16(int at) const;
};

}  // namespace detail
}  // namespace zebplus
