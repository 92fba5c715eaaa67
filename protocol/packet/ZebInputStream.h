#pragma once
// The payload reader of zebplus, handed to every callback and filled by synchronous
// requests. Each reader checks the remaining length first and throws BadParameter
// (position unchanged) when the payload ends too early; nothing a peer sends can make a
// reader touch memory outside the packet.
//
//   void onReply(void*, const ZebHeader& h, ZebInputStream& in) {
//     if (h.errorCode) return;
//     unsigned long flags = in.readULong();
//     char host[64];
//     in.readHostId(host, sizeof host);
//   }
//
// A stream either owns a packet block (received packets, copies) or wraps caller memory
// (no packet: pos() is 0 and host ids cannot be looked up in a value table).
//
// Synchronous requests: the connection puts the stream into wait state 1 and the runtime's
// worker hands it the reply (state 2). wait(), and every reader, first blocks through the
// runtime's ResponseWait hook until the reply is there, then raises the reply's error.
// A stream belongs to one thread at a time apart from that hand-over.
#include <atomic>
#include <cstdint>

struct sockaddr;

namespace zebplus {

namespace detail {
struct ZebPacket;
struct StreamAccess;
}  // namespace detail

class ZebInputStream {
 public:
  ZebInputStream() = default;
  // Wraps caller memory; not owned, must outlive the stream.
  ZebInputStream(const void* data, int length);
  // Deep copy of the packet with header and value table; a stream without packet is copied
  // by copying its unread bytes into a fresh block.
  ZebInputStream(const ZebInputStream& other);
  ZebInputStream& operator=(const ZebInputStream& other);
  ZebInputStream(ZebInputStream&& other) noexcept;
  ZebInputStream& operator=(ZebInputStream&& other) noexcept;
  ~ZebInputStream();

  unsigned char readOctet();
  unsigned short readUShort();
  unsigned long readULong();
  int readInt();
  // 4 bytes as they are on the wire (network order kept in memory).
  unsigned long readULongN();
  void read(void* buffer, int n);
  // Skips n bytes and returns where they start.
  const unsigned char* skip(int n);
  // A zero-terminated string, cut to len - 1 characters; a longer string leaves the rest
  // in the stream. No byte left gives the empty string. Returns buf.
  char* readString(char* buf, int len);
  // 16-bit big-endian units, stored until a zero unit (stored) or until n units are stored
  // (no terminator then; the rest stays). Throws BadParameter when the payload ends first.
  // Returns the number of units stored. The wchar_t form joins surrogate pairs.
  int readWString(wchar_t* buf, int n);
  int readWString(unsigned short* buf, int n);
  // A host id as text ("a.b.c.d", an IPv6 literal or a name, cut to the buffer); returns
  // buf, or null (buf empty) for host id 0.
  char* readHostId(char* buf, int len);
  // A host id as socket address (sockaddr_in or sockaddr_in6, port 0). len must be at
  // least 28, else -1 and nothing written. Returns 4 for a direct IPv4 id, else the data
  // length of the table entry.
  int readHostId(sockaddr* address, int len);

  // Bytes left to read.
  int available() const { return static_cast<int>(end_ - pos_); }
  // Read position counted from the payload start; 0 without packet.
  int pos() const;
  // Gives the stream a fresh block of n payload bytes with a cleared header area, positions
  // it at the start and returns the payload for the caller to fill.
  unsigned char* allocBuffer(int n);
  // Blocks until the reply of a pending synchronous request has arrived, then raises its
  // error: action byte 3 throws the code of the first payload byte, 0xFF throws 0x100 + that
  // byte. Returns at once when nothing is pending.
  void wait();

  // The packet read from (null when wrapping memory).
  const detail::ZebPacket* getPacket() const { return packet_; }

 private:
  friend struct detail::StreamAccess;
  friend class ZebOutputStream;  // copies the unread bytes

  void need(int n) {
    if (waitState_.load(std::memory_order_acquire) != 0) wait();
    if (n < 0 || end_ - pos_ < n) throwBadParameter();
  }
  [[noreturn]] static void throwBadParameter();
  // Adopts a received packet: owns it, reads from its payload start.
  void setPayload(detail::ZebPacket* packet);
  void release() noexcept;
  void copyFrom(const ZebInputStream& other);
  void moveFrom(ZebInputStream& other) noexcept;

  detail::ZebPacket* packet_ = nullptr;
  const unsigned char* pos_ = nullptr;
  const unsigned char* end_ = nullptr;
  ZebInputStream* next_ = nullptr;        // runtime's waiting list
  std::atomic<int> waitState_{0};         // 0 none, 1 waiting, 2 reply arrived
  detail::ZebPacket* request_ = nullptr;  // the request waited for; not owned
};

}  // namespace zebplus
