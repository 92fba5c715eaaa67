/*
 * Builds a big-endian payload in a packet block that is replaced by a larger one when it runs
 * full. Writers make room first, then store at pos_ and advance it, so the distance from the
 * payload start to pos_ is the current size. Host ids that do not fit four bytes go to a value
 * table, which is itself a ZebOutputStream hanging on the packet. At the end extractPacket() gives
 * the block away, or getZebPacket() fills in the header and keeps it. A stream that was moved from
 * or extracted has no block and gets one again on demand.
 */
#include "protocol/packet/ZebOutputStream.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <utility>

#include "protocol/packet/Exception.h"
#include "protocol/packet/HostId.h"
#include "protocol/packet/ValueTable.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebPacket.h"

namespace zebplus {
namespace {

using detail::ValueTable;
using detail::ZebPacket;

inline void put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline void put32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
inline std::uint32_t get32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// Length of a wide string in 16-bit units, terminator included.
template <typename Char, typename Unit>
int unitCount(const Char* text, Unit toUnits) {
  // Starts at 1 for the terminator. The limit of INT_MAX / 2 keeps the byte count, twice the
  // units, within an int. Passing a null output makes toUnits count without writing.
  long long units = 1;
  for (const Char* p = text; *p; ++p) {
    units += toUnits(*p, nullptr);
    if (units > INT_MAX / 2) Exception::doThrow(BadParameter);
  }
  return static_cast<int>(units);
}

// Writes one character as one or two big-endian units; returns the unit count.
int wcharUnits(wchar_t c, unsigned char* out) {
  std::uint32_t v = static_cast<std::uint32_t>(c);
  // Values beyond Unicode become the replacement character U+FFFD, and so do lone surrogates where
  // wchar_t is wide. With a 16-bit wchar_t surrogates pass through, since there they are halves of
  // a pair already in wire form.
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF && sizeof(wchar_t) > 2)) v = 0xFFFD;
  if (v <= 0xFFFF) {
    if (out) put16(out, v);
    return 1;
  }
  if (out) {
    // Example: 0x10437 leaves 0x437, whose upper part 1 gives D801 and whose lower ten bits 0x37
    // give DC37.
    v -= 0x10000;
    put16(out, 0xD800 + (v >> 10));
    put16(out + 2, 0xDC00 + (v & 0x3FF));
  }
  return 2;
}
int ushortUnits(unsigned short c, unsigned char* out) {
  if (out) put16(out, c);
  return 1;
}
int latin1Units(char c, unsigned char* out) {
  // Without the cast a signed char such as E9 would be extended and written as FF E9 instead of 00
  // E9.
  if (out) put16(out, static_cast<unsigned char>(c));
  return 1;
}

template <typename Char, typename Unit>
void writeWide(ZebOutputStream& out, const Char* text, Unit toUnits) {
  if (!text) {
    out.writeUShort(0);
    return;
  }
  // Counting first allows a single reserve, so p stays valid through the whole loop, and a text
  // that is too long throws before anything is written.
  const int units = unitCount(text, toUnits);
  unsigned char* p = out.reserve(units * 2);
  for (const Char* c = text; *c; ++c) p += 2 * toUnits(*c, p);
  put16(p, 0);
}

// An empty table already counts its own 8-byte head in the length field, so the first entry lands
// at offset 8 and no entry has offset 0, which stands for no host. The caller owns the result.
ZebOutputStream* newTable() {
  auto* table = new ZebOutputStream;
  unsigned char head[ValueTable::kHeadBytes] = {
      0, 0, 0, ValueTable::kHeadBytes, ValueTable::kFormat, 0, 0, 0};
  table->write(head, sizeof head);
  return table;
}

// Appends one entry to a value table and returns its offset.
std::uint32_t appendEntry(ZebOutputStream& table, unsigned char type, const void* data,
                          int dataLength, int entryLength) {
  // The entry's length field has 16 bits, and so has the entry count checked below.
  if (entryLength > 0xFFFF) Exception::doThrow(BadParameter);
  unsigned char* head = table.getPayload();
  const int count = (head[6] << 8) | head[7];
  if (count >= 0xFFFF) Exception::doThrow(BadParameter);
  const std::uint32_t offset = static_cast<std::uint32_t>(table.size());
  unsigned char* entry = table.reserve(entryLength);
  put16(entry, static_cast<unsigned>(entryLength));
  entry[2] = type;
  entry[3] = 0;
  std::memcpy(entry + ValueTable::kEntryHeadBytes, data, static_cast<std::size_t>(dataLength));
  // Names: zero terminator, then spaces up to the entry's end.
  const int used = ValueTable::kEntryHeadBytes + dataLength;
  // "abcd" takes 12 bytes: head 4, characters 4, a zero and three spaces. Address entries fill
  // their length exactly and skip this.
  if (used < entryLength) {
    entry[used] = 0;
    std::memset(entry + used + 1, ' ', static_cast<std::size_t>(entryLength - used - 1));
  }
  head = table.getPayload();  // the reserve may have moved the table
  // The head is updated last, so a throw further up leaves a table whose length and count still
  // match its entries.
  put32(head, static_cast<std::uint32_t>(table.size()));
  put16(head + 6, static_cast<unsigned>(count + 1));
  return offset;
}

}  // namespace

ZebOutputStream::ZebOutputStream() {
  packet_ = ZebPacket::allocate(ZebPacket::kSmallBlock);
  pos_ = packet_->payload();
  end_ = pos_ + packet_->allocated;
}

ZebOutputStream::ZebOutputStream(const void* data, int length) {
  if (length < 0 || (!data && length > 0)) Exception::doThrow(BadParameter);
  packet_ = ZebPacket::allocate(length == 0 ? ZebPacket::kSmallBlock : length);
  pos_ = packet_->payload();
  end_ = pos_ + packet_->allocated;
  if (length > 0) {
    std::memcpy(pos_, data, static_cast<std::size_t>(length));
    pos_ += length;
  }
}

ZebOutputStream::ZebOutputStream(const wchar_t* text) : ZebOutputStream() { writeWString(text); }

ZebOutputStream::ZebOutputStream(const unsigned short* text) : ZebOutputStream() {
  writeWString(text);
}

// Takes only the unread bytes but the whole value table, because host ids among those bytes are
// offsets from the table start.
ZebOutputStream::ZebOutputStream(const ZebInputStream& in) {
  const int unread = in.available() > 0 ? in.available() : 0;
  packet_ = ZebPacket::allocate(unread);
  pos_ = packet_->payload();
  end_ = pos_ + packet_->allocated;
  if (unread > 0) {
    std::memcpy(pos_, in.pos_, static_cast<std::size_t>(unread));
    pos_ += unread;
  }
  const ZebPacket* source = in.getPacket();
  if (!source || !source->hasValueTable()) return;
  const int tableBytes = source->valueTableLength();
  if (tableBytes < ValueTable::kHeadBytes) return;
  const unsigned char* bytes = source->valueTableBytes();
  std::uint32_t length = get32(bytes);
  // A table cut short on the way is copied as far as it arrived: a head claiming 40 bytes with 24
  // present yields 24, and the copy's head is rewritten to say so.
  if (length > static_cast<std::uint32_t>(tableBytes))
    length = static_cast<std::uint32_t>(tableBytes);
  if (length < ValueTable::kHeadBytes) return;
  auto* table = new ZebOutputStream(bytes, static_cast<int>(length));
  put32(table->getPayload(), length);
  packet_->valueTable = table;
}

ZebOutputStream::ZebOutputStream(const ZebOutputStream& other) { copyFrom(other); }

ZebOutputStream& ZebOutputStream::operator=(const ZebOutputStream& other) {
  if (this != &other) {
    // As the copy is complete before the move, an exception leaves this stream unchanged.
    ZebOutputStream copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ZebOutputStream::ZebOutputStream(ZebOutputStream&& other) noexcept
    : packet_(std::exchange(other.packet_, nullptr)),
      pos_(std::exchange(other.pos_, nullptr)),
      end_(std::exchange(other.end_, nullptr)) {}

ZebOutputStream& ZebOutputStream::operator=(ZebOutputStream&& other) noexcept {
  if (this != &other) {
    reset();
    packet_ = std::exchange(other.packet_, nullptr);
    pos_ = std::exchange(other.pos_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
  }
  return *this;
}

ZebOutputStream::~ZebOutputStream() { reset(); }

void ZebOutputStream::reset() noexcept {
  ZebPacket::release(packet_);
  packet_ = nullptr;
  pos_ = end_ = nullptr;
}

void ZebOutputStream::copyFrom(const ZebOutputStream& other) {
  const int n = other.size();
  packet_ = ZebPacket::allocate(n);
  pos_ = packet_->payload();
  end_ = pos_ + packet_->allocated;
  if (n > 0) {
    std::memcpy(pos_, other.getPayload(), static_cast<std::size_t>(n));
    pos_ += n;
  }
  if (const ZebOutputStream* table = other.getValueTable()) {
    try {
      packet_->valueTable = new ZebOutputStream(*table);
    } catch (...) {
      // This runs inside the copy constructor, where a throw means that the destructor is not
      // called, so the new block must be released here.
      reset();
      throw;
    }
  }
}

// Replaces the block by one with room for at least n more bytes and at least twice the old
// capacity: 100 bytes and n = 10 give 200, n = 150 gives 250. Pointers into the old payload become
// invalid. With n = 0 it gives a stream without a block its first one.
void ZebOutputStream::grow(int n) {
  if (n < 0) Exception::doThrow(BadParameter);
  const long long capacity = packet_ ? packet_->allocated : 0;
  const long long used = size();
  long long wanted = capacity + n;
  if (wanted < 2 * capacity) wanted = 2 * capacity;
  // Checked before the cap below, so that the capped size is still enough for used + n. The sums
  // are made in long long and cannot overflow.
  if (used + n > INT_MAX - 64) Exception::doThrow(BadParameter);
  if (wanted > INT_MAX - 64) wanted = INT_MAX - 64;
  ZebPacket* bigger = ZebPacket::allocate(static_cast<int>(wanted));
  if (packet_) {
    std::memcpy(bigger->payload(), packet_->payload(), static_cast<std::size_t>(used));
    // The table is detached before the old block is released, so it belongs to one packet only.
    bigger->valueTable = std::exchange(packet_->valueTable, nullptr);
    ZebPacket::release(packet_);
  }
  packet_ = bigger;
  pos_ = bigger->payload() + used;
  end_ = bigger->payload() + bigger->allocated;
}

void ZebOutputStream::writeOctet(unsigned char value) {
  ensure(1);
  *pos_++ = value;
}

void ZebOutputStream::writeUShort(unsigned short value) {
  ensure(2);
  put16(pos_, value);
  pos_ += 2;
}

// Only the low 32 bits go out, also where unsigned long has 64.
void ZebOutputStream::writeULong(unsigned long value) {
  ensure(4);
  put32(pos_, static_cast<std::uint32_t>(value));
  pos_ += 4;
}

void ZebOutputStream::writeInt(int value) { writeULong(static_cast<std::uint32_t>(value)); }

void ZebOutputStream::writeString(const char* text) {
  // Null is written like the empty string, as a single zero byte.
  if (!text) text = "";
  const std::size_t n = std::strlen(text) + 1;
  if (n > INT_MAX / 2) Exception::doThrow(BadParameter);
  write(text, static_cast<int>(n));
}

void ZebOutputStream::writeWString(const wchar_t* text) { writeWide(*this, text, wcharUnits); }

void ZebOutputStream::writeWString(const unsigned short* text) {
  writeWide(*this, text, ushortUnits);
}

void ZebOutputStream::writeWString(const char* text) { writeWide(*this, text, latin1Units); }

// The data must not lie in this stream's own payload, because making room may move the block
// before the copy.
void ZebOutputStream::write(const void* data, int length) {
  if (length < 0 || (!data && length > 0)) Exception::doThrow(BadParameter);
  if (length == 0) return;
  ensure(length);
  std::memcpy(pos_, data, static_cast<std::size_t>(length));
  pos_ += length;
}

// Advances past n bytes that the caller must then fill. The pointer holds only until the next call
// that may grow the stream.
unsigned char* ZebOutputStream::reserve(int n) {
  if (n < 0) Exception::doThrow(BadParameter);
  ensure(n);
  unsigned char* at = pos_;
  pos_ += n;
  return at;
}

ZebOutputStream* ZebOutputStream::attachTable() {
  if (!packet_) grow(0);
  if (!packet_->valueTable) packet_->valueTable = newTable();
  return packet_->valueTable;
}

// To be called before the first host id when numeric addresses and names are mixed. Once a packet
// has a table, the reader takes each nonzero id as an offset, and an address written directly
// earlier would be looked up as one.
void ZebOutputStream::enforceValueTable() { attachTable(); }

const ZebOutputStream* ZebOutputStream::getValueTable() const {
  return packet_ ? packet_->valueTable : nullptr;
}

void ZebOutputStream::writeHostId(const char* host) {
  if (!host) {
    writeULong(0);
    return;
  }
  unsigned char ip[4];
  if (!getValueTable() && host[0] >= '0' && host[0] <= '9' && detail::HostId::parseIPv4(host, ip)) {
    write(ip, 4);
    return;
  }
  const std::size_t length = std::strlen(host);
  // Guards the narrowing to int; appendEntry() applies the tighter limit, which includes head and
  // padding.
  if (length > 0xFFFF) Exception::doThrow(BadParameter);
  const int l = static_cast<int>(length);
  ensure(4);  // room for the id first, so a failure leaves payload and table in step
  const std::uint32_t offset =
      appendEntry(*attachTable(), ValueTable::kName, host, l, ValueTable::nameEntryLength(l));
  writeULong(offset);
}

void ZebOutputStream::writeHostId(const sockaddr* address) {
  if (address && address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    // The address is already in network order in memory, so its bytes are copied without
    // conversion. The port is not sent.
    if (!getValueTable()) {
      write(&in->sin_addr, 4);
      return;
    }
    ensure(4);
    // The entry length 8 is the 4-byte head plus the address; for IPv6 below it is 4 + 16 = 20.
    // IPv6 needs a table in any case.
    writeULong(appendEntry(*attachTable(), ValueTable::kIPv4, &in->sin_addr, 4, 8));
    return;
  }
  if (address && address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    ensure(4);
    writeULong(appendEntry(*attachTable(), ValueTable::kIPv6, &in6->sin6_addr, 16, 20));
    return;
  }
  // Reached for a null address and for families other than IPv4 and IPv6.
  Exception::doThrow(BadParameter);
}

int ZebOutputStream::size() const {
  return packet_ ? static_cast<int>(pos_ - packet_->payload()) : 0;
}

unsigned char* ZebOutputStream::getPayload() { return packet_ ? packet_->payload() : nullptr; }

const unsigned char* ZebOutputStream::getPayload() const {
  return packet_ ? packet_->payload() : nullptr;
}

// The caller takes over the packet together with its value table. The length is stored before pos_
// is cleared, because size() is computed from it.
detail::ZebPacket* ZebOutputStream::extractPacket() {
  if (!packet_) grow(0);
  ZebPacket* packet = packet_;
  packet->payloadLength = size();
  packet_ = nullptr;
  pos_ = end_ = nullptr;
  return packet;
}

// The stream keeps the block, so the returned pointer is valid only until the stream grows, is
// assigned to or is destroyed. Writing more means calling this again, as the lengths are taken
// from the present size.
unsigned char* ZebOutputStream::getZebPacket(const ZebHeader& header) {
  if (!packet_) grow(0);
  const int n = size();
  packet_->payloadLength = n;
  unsigned char* w = packet_->wire();
  packet_->setTpktLength(ZebPacket::kWireBytes + n);
  put32(w + ZebPacket::kCommandAt, static_cast<std::uint32_t>(header.command));
  w[ZebPacket::kActionAt] = header.action;
  w[ZebPacket::kSequenceAt] = static_cast<unsigned char>(header.sequence);
  // The client id goes out as zero whatever the header holds.
  w[ZebPacket::kClientIdAt] = 0;
  w[ZebPacket::kClientIdAt + 1] = 0;
  put32(w + ZebPacket::kSessionIdAt, static_cast<std::uint32_t>(header.sessionId));
  put16(w + ZebPacket::kNumAt, header.num);
  put16(w + ZebPacket::kPayloadLengthAt, static_cast<unsigned>(n));
  return w;
}

}  // namespace zebplus
