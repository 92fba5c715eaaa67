/*
 * Reads a payload front to back by moving pos_ towards end_, which both point into an owned packet
 * block or into wrapped caller memory. Reads pass need(), which settles a pending synchronous
 * request through wait() and then checks the remaining length. setPayload() takes over a packet
 * and release() gives it up, and both change the position along with it. The host id readers also
 * consult the value table of the packet. The wait state is loaded with acquire order to pair with
 * the release store made once the reply is in place.
 */
#include "protocol/packet/ZebInputStream.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <utility>

#include "protocol/packet/Exception.h"
#include "protocol/packet/HostId.h"
#include "protocol/packet/ResponseWait.h"
#include "protocol/packet/ValueTable.h"
#include "protocol/packet/ZebPacket.h"

namespace zebplus {
namespace {

using detail::ValueTable;
using detail::ZebPacket;

// Each byte is widened before the shift, because a byte promoted to int would reach the sign bit
// when shifted by 24.
inline std::uint32_t get32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

constexpr int kSockaddrIn6Size = static_cast<int>(sizeof(sockaddr_in6));

// Clears the size of a sockaddr_in6 even for IPv4, so the caller must have checked that much room.
// The clearing also leaves the port 0.
void toSockaddr4(const unsigned char bytes[4], sockaddr* address) {
  std::memset(address, 0, sizeof(sockaddr_in6));
  auto* in = reinterpret_cast<sockaddr_in*>(address);
  in->sin_family = AF_INET;
  std::memcpy(&in->sin_addr, bytes, 4);
}

void toSockaddr6(const unsigned char bytes[16], sockaddr* address) {
  std::memset(address, 0, sizeof(sockaddr_in6));
  auto* in6 = reinterpret_cast<sockaddr_in6*>(address);
  in6->sin6_family = AF_INET6;
  std::memcpy(&in6->sin6_addr, bytes, 16);
}

}  // namespace

void ZebInputStream::throwBadParameter() { Exception::doThrow(BadParameter); }

ZebInputStream::ZebInputStream(const void* data, int length) {
  if (data && length > 0) {
    pos_ = static_cast<const unsigned char*>(data);
    end_ = pos_ + length;
  }
}

ZebInputStream::ZebInputStream(const ZebInputStream& other) { copyFrom(other); }

ZebInputStream& ZebInputStream::operator=(const ZebInputStream& other) {
  if (this != &other) {
    // The copy is finished before this stream is touched, so an exception while copying leaves the
    // old content in place. The move then also ends a wait that is pending here.
    ZebInputStream copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ZebInputStream::ZebInputStream(ZebInputStream&& other) noexcept { moveFrom(other); }

ZebInputStream& ZebInputStream::operator=(ZebInputStream&& other) noexcept {
  if (this != &other) {
    // A stream with a wait state may still be known to the runtime by its address, so the wait is
    // cancelled before the packet is given up. The destructor does the same.
    if (waitState_.load(std::memory_order_acquire) != 0) {
      if (detail::ResponseWait* hook = detail::ResponseWait::installed()) hook->cancel(*this);
    }
    release();
    moveFrom(other);
  }
  return *this;
}

ZebInputStream::~ZebInputStream() {
  if (waitState_.load(std::memory_order_acquire) != 0) {
    if (detail::ResponseWait* hook = detail::ResponseWait::installed()) hook->cancel(*this);
  }
  release();
}

// Expects a stream without content of its own, as in the copy constructor. With a packet, the
// position is carried over as a distance from the payload start: 6 bytes read in the source means
// 6 bytes read in the clone. Without one, the copy starts at the first unread byte. The wait state
// is not copied.
void ZebInputStream::copyFrom(const ZebInputStream& other) {
  if (other.packet_) {
    packet_ = other.packet_->clone();
    const unsigned char* base = other.packet_->payload();
    pos_ = packet_->payload() + (other.pos_ - base);
    end_ = packet_->payload() + (other.end_ - base);
    return;
  }
  const int unread = other.available();
  unsigned char* p = allocBuffer(unread);
  if (unread > 0) std::memcpy(p, other.pos_, static_cast<std::size_t>(unread));
}

// A moved stream takes the packet and position; a pending wait stays with the source,
// whose entry in the runtime's waiting list points at it.
void ZebInputStream::moveFrom(ZebInputStream& other) noexcept {
  // The source is left empty, so its destructor does not release the packet a second time. The
  // target must have released its own packet before.
  packet_ = std::exchange(other.packet_, nullptr);
  pos_ = std::exchange(other.pos_, nullptr);
  end_ = std::exchange(other.end_, nullptr);
}

void ZebInputStream::release() noexcept {
  ZebPacket::release(packet_);
  packet_ = nullptr;
  pos_ = end_ = nullptr;
}

// Takes ownership of the packet; null leaves the stream empty with nothing to read.
// StreamAccess::deliver calls this before it stores state 2, so a thread that sees state 2 also
// sees the new packet and position.
void ZebInputStream::setPayload(ZebPacket* packet) {
  release();
  packet_ = packet;
  if (packet) {
    pos_ = packet->payload();
    end_ = pos_ + packet->payloadLength;
  }
}

int ZebInputStream::pos() const {
  return packet_ ? static_cast<int>(pos_ - packet_->payload()) : 0;
}

// A negative n throws before the current packet is dropped. The result points into the stream's
// own block and becomes invalid when the stream releases or replaces it.
unsigned char* ZebInputStream::allocBuffer(int n) {
  if (n < 0) throwBadParameter();
  ZebPacket* packet = ZebPacket::allocate(n);
  packet->payloadLength = n;
  setPayload(packet);
  return packet->payload();
}

void ZebInputStream::wait() {
  int state = waitState_.load(std::memory_order_acquire);
  if (state == 0) return;
  if (state == 1) {
    detail::ResponseWait* hook = detail::ResponseWait::installed();
    // Nobody could ever deliver the reply: refuse rather than block for good.
    if (!hook) Exception::doThrow(WouldBlock);
    hook->block(*this);
    // The block can also end without a reply, for example after stopWaiting() has set state 0.
    // Only state 2 means that a packet was handed over.
    state = waitState_.load(std::memory_order_acquire);
    if (state != 2) Exception::doThrow(WouldBlock);
  }
  // Cleared before the error check, so a reply's error is raised once. Later reads no longer come
  // here and start at the payload's first byte, the error code included.
  waitState_.store(0, std::memory_order_release);
  if (!packet_) return;
  const unsigned char action = packet_->actionByte();
  // Flags in the high nibble do not matter: 0x13 is an error reply just like 0x03. The value 0xFF
  // is the local marker and is compared whole.
  const bool remote = (action & 0x0F) == 3 && action != 0xFF;
  if (!remote && action != 0xFF) return;
  // An error packet without its code byte is still an error, never a success.
  if (packet_->payloadLength < 1) Exception::doThrow(UnknownError);
  const int first = packet_->payload()[0];
  // A first byte of 5 throws 5 for a remote error and 0x105 for a local one, so the two ranges
  // never overlap.
  Exception::doThrow(remote ? first : 0x100 + first);
}

unsigned char ZebInputStream::readOctet() {
  need(1);
  return *pos_++;
}

unsigned short ZebInputStream::readUShort() {
  need(2);
  const unsigned short v = static_cast<unsigned short>((pos_[0] << 8) | pos_[1]);
  pos_ += 2;
  return v;
}

unsigned long ZebInputStream::readULong() {
  need(4);
  const std::uint32_t v = get32(pos_);
  pos_ += 4;
  return v;
}

// Narrowing to 32 bits first keeps the sign where unsigned long is wider: FF FF FF FF gives -1.
int ZebInputStream::readInt() { return static_cast<int>(static_cast<std::uint32_t>(readULong())); }

unsigned long ZebInputStream::readULongN() {
  need(4);
  std::uint32_t v;
  // Copied bytewise because the position need not be aligned for a 32-bit load.
  std::memcpy(&v, pos_, 4);
  pos_ += 4;
  return v;
}

void ZebInputStream::read(void* buffer, int n) {
  need(n);
  if (n > 0) std::memcpy(buffer, pos_, static_cast<std::size_t>(n));
  pos_ += n;
}

// The returned pointer refers to the packet or the wrapped memory and is no longer valid once that
// is released.
const unsigned char* ZebInputStream::skip(int n) {
  need(n);
  const unsigned char* at = pos_;
  pos_ += n;
  return at;
}

char* ZebInputStream::readString(char* buf, int len) {
  // Asks for no bytes, since an empty rest is allowed, but still waits for a pending reply and
  // raises its error.
  need(0);
  if (!buf || len <= 0) return buf;
  const std::size_t left = static_cast<std::size_t>(available());
  if (left == 0) {
    buf[0] = '\0';
    return buf;
  }
  const void* zero = std::memchr(pos_, 0, left);
  const std::size_t length =
      zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - pos_) : left;
  // With len 4 and "abcdef" in the stream, room is 3: "abc" is stored and the next call continues
  // at "def".
  const std::size_t room = static_cast<std::size_t>(len - 1);
  const std::size_t copied = length < room ? length : room;
  std::memcpy(buf, pos_, copied);
  buf[copied] = '\0';
  // The terminator is consumed only with a string that fitted; a cut one stays readable.
  pos_ += copied + (zero && copied == length ? 1 : 0);
  return buf;
}

int ZebInputStream::readWString(unsigned short* buf, int n) {
  int stored = 0;
  while (stored < n) {
    // Each unit is consumed on its own, so those before a premature end are already stored when
    // this throws.
    const unsigned short unit = readUShort();
    buf[stored++] = unit;
    if (unit == 0) break;
  }
  return stored;
}

int ZebInputStream::readWString(wchar_t* buf, int n) {
  int stored = 0;
  while (stored < n) {
    std::uint32_t unit = readUShort();
    // wchar_t holds whole code points here: a surrogate pair becomes one character.
    if (sizeof(wchar_t) > 2 && unit >= 0xD800 && unit <= 0xDBFF && available() >= 2) {
      const std::uint32_t low = (std::uint32_t{pos_[0]} << 8) | pos_[1];
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If the second unit is
      // no low surrogate, it stays unread for the next round and the first is stored alone.
      if (low >= 0xDC00 && low <= 0xDFFF) {
        pos_ += 2;
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
    }
    buf[stored++] = static_cast<wchar_t>(unit);
    if (unit == 0) break;
  }
  return stored;
}

char* ZebInputStream::readHostId(char* buf, int len) {
  need(4);
  const unsigned char* bytes = pos_;
  const std::uint32_t id = get32(bytes);
  if (id == 0) {
    pos_ += 4;
    if (buf && len > 0) buf[0] = '\0';
    return nullptr;
  }
  // Without a value table the four bytes are the address itself. With one they are an offset, so
  // 00 00 00 08 means the first entry after the table head.
  if (!packet_ || !packet_->hasValueTable()) {
    pos_ += 4;
    return detail::HostId::formatIPv4(bytes, buf, len);
  }
  // Look up before moving, so that a bad id leaves the stream where it was.
  const ValueTable::Entry e =
      ValueTable::find(packet_->valueTableBytes(), packet_->valueTableLength(), id);
  switch (e.type) {
    case ValueTable::kIPv4:
      if (e.dataLength != 4) throwBadParameter();
      pos_ += 4;
      return detail::HostId::formatIPv4(e.data, buf, len);
    case ValueTable::kIPv6:
      if (e.dataLength != 16) throwBadParameter();
      pos_ += 4;
      return detail::HostId::formatIPv6(e.data, buf, len);
    case ValueTable::kName: {
      if (e.dataLength < 1) throwBadParameter();
      pos_ += 4;
      if (!buf || len <= 0) return buf;
      // The search is bounded by the entry, because a peer may send a name without its terminator.
      const void* zero = std::memchr(e.data, 0, static_cast<std::size_t>(e.dataLength));
      std::size_t n =
          zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - e.data)
               : static_cast<std::size_t>(e.dataLength);
      if (n > static_cast<std::size_t>(len - 1)) n = static_cast<std::size_t>(len - 1);
      std::memcpy(buf, e.data, n);
      buf[n] = '\0';
      return buf;
    }
    default: throwBadParameter();
  }
}

int ZebInputStream::readHostId(sockaddr* address, int len) {
  need(4);
  const unsigned char* bytes = pos_;
  const std::uint32_t id = get32(bytes);
  // The id is consumed even though nothing is written, so the caller can go on with the next
  // field.
  if (!address || len < kSockaddrIn6Size) {
    pos_ += 4;
    return -1;
  }
  if (id == 0 || !packet_ || !packet_->hasValueTable()) {
    pos_ += 4;
    toSockaddr4(bytes, address);
    return 4;
  }
  const ValueTable::Entry e =
      ValueTable::find(packet_->valueTableBytes(), packet_->valueTableLength(), id);
  switch (e.type) {
    case ValueTable::kIPv4:
      if (e.dataLength != 4) throwBadParameter();
      toSockaddr4(e.data, address);
      break;
    case ValueTable::kIPv6:
      if (e.dataLength != 16) throwBadParameter();
      toSockaddr6(e.data, address);
      break;
    case ValueTable::kName: {
      if (e.dataLength < 1) throwBadParameter();
      // Only numeric names resolve here; the name may lack its terminator.
      char text[64];
      std::size_t n = 0;
      while (n < static_cast<std::size_t>(e.dataLength) && n < sizeof text - 1 && e.data[n]) {
        text[n] = static_cast<char>(e.data[n]);
        ++n;
      }
      // A name of more than 63 characters is refused instead of cut, since its beginning alone
      // might parse as a different address.
      if (n < static_cast<std::size_t>(e.dataLength) && e.data[n] && n == sizeof text - 1)
        throwBadParameter();
      text[n] = '\0';
      unsigned char raw[16];
      if (detail::HostId::parseIPv4(text, raw)) {
        toSockaddr4(raw, address);
      } else if (detail::HostId::parseBracketedIPv6(text, raw)) {
        toSockaddr6(raw, address);
      } else {
        throwBadParameter();
      }
      break;
    }
    default: throwBadParameter();
  }
  // Moved only after the entry has been decoded, so a throw above leaves the id unread.
  pos_ += 4;
  return e.dataLength;
}

}  // namespace zebplus
