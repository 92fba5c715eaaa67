/*
 * Hands out and takes back packet blocks, and reads and writes the big-endian wire fields inside
 * them. Small blocks circulate between allocate and release through a mutex-guarded free list,
 * while larger ones go straight to the heap. On receipt, framedCapacity sizes the block from the
 * prefix, and finishReceive then splits the frame into payload and value table; valueTableLength
 * and errorCode rely on that split. Field access is unlocked, so a packet needs one owner at a
 * time.
 */
#include "protocol/packet/ZebPacket.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/ZebOutputStream.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEBPLUS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEBPLUS_ASAN 1
#endif
#ifdef ZEBPLUS_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zebplus::detail {
namespace {

// Blocks on the free list are poisoned under AddressSanitizer, so that a packet used after
// release is caught although its memory is recycled. The first word, the list link, stays
// readable: the leak checker ignores pointers kept in poisoned memory.
void poison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#ifdef ZEBPLUS_ASAN
  ASAN_POISON_MEMORY_REGION(p, n);
#endif
}
void unpoison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#ifdef ZEBPLUS_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
}

// takeSmall, putSmall and allocate share this size, so the poisoned range matches the allocated
// one exactly.
constexpr std::size_t blockBytes(int capacity) {
  return sizeof(ZebPacket) + ZebPacket::kWireBytes + static_cast<std::size_t>(capacity);
}

struct Pool {
  std::mutex lock;
  void* free = nullptr;  // singly linked through the first word of each block
  int freeCount = 0;
  std::atomic<long> live{0};
};

Pool& pool() {
  static Pool p;  // never destroyed before the last packet: leaked on purpose at exit
  return p;
}

void* takeSmall() {
  Pool& p = pool();
  std::lock_guard<std::mutex> g(p.lock);
  void* block = p.free;
  if (block) {
    unpoison(block, blockBytes(ZebPacket::kSmallBlock));
    std::memcpy(&p.free, block, sizeof(void*));
    --p.freeCount;
  }
  return block;
}

// Returns false when the list is full, and the caller must then free the block itself.
bool putSmall(void* block) {
  Pool& p = pool();
  std::lock_guard<std::mutex> g(p.lock);
  if (p.freeCount >= ZebPacket::kMaxFreeBlocks) return false;
  std::memcpy(block, &p.free, sizeof(void*));
  p.free = block;
  ++p.freeCount;
  // Poisoned while the lock is still held: once it is dropped, another thread may take the block,
  // and poisoning would then hit a packet in use.
  poison(static_cast<char*>(block) + sizeof(void*),
         blockBytes(ZebPacket::kSmallBlock) - sizeof(void*));
  return true;
}

void put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

}  // namespace

ZebPacket* ZebPacket::allocate(int capacity) {
  // Zero and negative capacities are raised too, so the equality test below is enough to recognise
  // a pooled block.
  if (capacity < kSmallBlock) capacity = kSmallBlock;
  void* block = capacity == kSmallBlock ? takeSmall() : nullptr;
  if (!block) block = ::operator new(blockBytes(capacity));
  // Counted only after the memory is there, so a std::bad_alloc leaves the count right.
  pool().live.fetch_add(1, std::memory_order_relaxed);
  auto* packet = new (block) ZebPacket;
  packet->allocated = capacity;
  std::memset(packet->wire(), 0, kWireBytes);
  return packet;
}

void ZebPacket::release(ZebPacket* packet) {
  if (!packet) return;
  delete packet->valueTable;
  // Read before the destructor ends the object's life; it decides whether the block may be pooled.
  const int capacity = packet->allocated;
  packet->~ZebPacket();
  pool().live.fetch_sub(1, std::memory_order_relaxed);
  if (capacity == kSmallBlock && putSmall(packet)) return;
  ::operator delete(static_cast<void*>(packet));
}

long ZebPacket::liveBlocks() { return pool().live.load(std::memory_order_relaxed); }

int ZebPacket::freeBlocks() {
  Pool& p = pool();
  std::lock_guard<std::mutex> g(p.lock);
  return p.freeCount;
}

ZebPacket* ZebPacket::clone() const {
  const int tableBytes = valueTableLength();
  // A payload of 100 with a received table of 50 asks for 150 bytes. The TPKT length copied below
  // (170) then yields the same 50 table bytes in the copy.
  ZebPacket* copy = allocate(payloadLength + tableBytes);
  copy->remainingMs = remainingMs;
  copy->source = source;
  copy->payloadLength = payloadLength;
  std::memcpy(copy->wire(), wire(),
              kWireBytes + static_cast<std::size_t>(payloadLength + tableBytes));
  if (valueTable) {
    try {
      copy->valueTable = new ZebOutputStream(*valueTable);
    } catch (...) {
      // The copy's valueTable is still null here, so release frees just the block.
      release(copy);
      throw;
    }
  }
  return copy;
}

std::uint32_t ZebPacket::get32(int at) const {
  const unsigned char* p = wire() + at;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

int ZebPacket::get16(int at) const {
  const unsigned char* p = wire() + at;
  return (p[0] << 8) | p[1];
}

void ZebPacket::setTpktLength(int length) {
  wire()[0] = 3;
  wire()[1] = 0;
  put16(wire() + kTpktLengthAt, static_cast<unsigned>(length));
}

void ZebPacket::orClientId(std::uint16_t clientId) {
  wire()[kClientIdAt] |= static_cast<unsigned char>(clientId >> 8);
  wire()[kClientIdAt + 1] |= static_cast<unsigned char>(clientId);
}

int ZebPacket::valueTableLength() const {
  if (!hasValueTable()) return 0;
  // With TPKT length 70 and payload 40, 50 bytes are framed and the table has 10.
  int framed = tpktLength() - kWireBytes;
  if (framed > allocated) framed = allocated;
  return framed > payloadLength ? framed - payloadLength : 0;
}

int ZebPacket::errorCode() const {
  const unsigned char action = actionByte();
  // Tested before the nibble check, because the low nibble of 0xFF is not 3 and the error would
  // pass as success.
  if (action == 0xFF) return payloadLength >= 1 ? 0x100 + payload()[0] : UnknownError;
  if ((action & 0x0F) != 3) return NoError;
  if (payloadLength < 1) return UnknownError;
  // Payload F0 12 gives 0xF012; a lone F0 falls through and gives 0xF0.
  if (payload()[0] == 0xF0 && payloadLength >= 2) return (0xF0 << 8) | payload()[1];
  return payload()[0];
}

void ZebPacket::makeLocalError(int code) {
  // Code 0x102 becomes action 0xFF with byte 02, which errorCode turns back into 0x102. Action
  // 0xFF also contains flag 0x40, so the TPKT length set below must end right behind the one byte
  // to leave the table empty.
  wire()[kActionAt] = code <= 0xFF ? 3 : 0xFF;
  payloadLength = 1;
  payload()[0] = static_cast<unsigned char>(code & 0xFF);
  put16(wire() + kPayloadLengthAt, 1);
  setTpktLength(kWireBytes + 1);
}

int ZebPacket::framedCapacity(const unsigned char tpkt[4]) {
  if (tpkt[0] != 3) return -1;
  const int length = (tpkt[2] << 8) | tpkt[3];
  // Length 20 is a valid frame without payload and gives 0.
  return length < kWireBytes ? -1 : length - kWireBytes;
}

bool ZebPacket::finishReceive() {
  int framed = tpktLength() - kWireBytes;
  // Checked before payloadLength is set, so that no accepted packet claims bytes beyond its block.
  if (framed < 0 || framed > allocated) return false;
  if (hasValueTable()) {
    const int announced = get16(kPayloadLengthAt);
    if (announced > framed) return false;
    payloadLength = announced;
  } else {
    payloadLength = framed;
  }
  return true;
}

ZebPacket* ZebPacket::fromDatagram(const void* data, int length) {
  if (!data || length < kHeaderBytes) return nullptr;
  const int payloadBytes = length - kHeaderBytes;
  ZebPacket* packet = allocate(payloadBytes);
  std::memcpy(packet->header(), data, static_cast<std::size_t>(length));
  packet->payloadLength = payloadBytes;
  // The frame covers the payload only, so a stray flag 0x40 finds an empty value table.
  const int framed = kWireBytes + payloadBytes;
  // The TPKT field has 16 bits. A longer datagram is capped there, while payloadLength keeps the
  // full count.
  packet->setTpktLength(framed > 0xFFFF ? 0xFFFF : framed);
  return packet;
}

}  // namespace zebplus::detail
