#pragma once
// The payload writer of zebplus. Every payload the library or the application sends is
// built with it: big-endian integers, zero-terminated strings, 16-bit wide strings and
// 4-byte host ids, whose longer forms (names, IPv6 addresses) go to a value table that is
// appended behind the payload when the packet is sent.
//
// The stream owns one packet block and writes straight behind the room kept for the 20
// wire bytes, so that sending needs no copy. Writers append at the end and grow the block
// as needed (the larger of old capacity plus the write, and twice the old capacity).
//
//   ZebOutputStream out;
//   out.writeULong(0x01000000);
//   out.writeHostId("cam");          // host id 8, name in the value table
//   out.writeWString(L"Entrance");
//
// A stream belongs to one thread at a time. Writers throw std::bad_alloc when memory runs
// out and BadParameter for values that cannot be encoded.
#include <cstdint>

struct sockaddr;

namespace zebplus {

class ZebHeader;
class ZebInputStream;
namespace detail {
struct ZebPacket;
}

class ZebOutputStream {
 public:
  // Empty, capacity 128.
  ZebOutputStream();
  // The bytes as initial payload; capacity the byte count (128 if 0).
  ZebOutputStream(const void* data, int length);
  // The payload is the string as written by writeWString.
  explicit ZebOutputStream(const wchar_t* text);
  explicit ZebOutputStream(const unsigned short* text);
  // The unread bytes of the input and its value table.
  explicit ZebOutputStream(const ZebInputStream& in);
  // Copies payload and attached value table.
  ZebOutputStream(const ZebOutputStream& other);
  ZebOutputStream& operator=(const ZebOutputStream& other);
  ZebOutputStream(ZebOutputStream&& other) noexcept;
  ZebOutputStream& operator=(ZebOutputStream&& other) noexcept;
  ~ZebOutputStream();

  void writeOctet(unsigned char value);
  void writeUShort(unsigned short value);
  void writeULong(unsigned long value);  // low 32 bits
  void writeInt(int value);
  // The bytes and the terminating zero; null writes an empty string.
  void writeString(const char* text);
  // Each 16-bit unit big-endian, terminating zero unit included. wchar_t values above
  // 0xFFFF become surrogate pairs; bytes of a char string are widened as Latin-1.
  void writeWString(const wchar_t* text);
  void writeWString(const unsigned short* text);
  void writeWString(const char* text);
  void write(const void* data, int length);
  // Appends n bytes for the caller to fill and returns where they start (valid until the
  // next write).
  unsigned char* reserve(int n);

  // A 4-byte host id from text: a dotted IPv4 address goes in directly while no value table
  // is attached; anything else (and every address once a table exists) becomes a name
  // entry of the table. Null writes 0 (none).
  void writeHostId(const char* host);
  // A 4-byte host id from an IPv4 or IPv6 socket address; other families throw
  // BadParameter.
  void writeHostId(const sockaddr* address);
  // Attaches an empty value table unless one is attached, so that every later host id
  // goes into the table.
  void enforceValueTable();

  // Payload bytes written.
  int size() const;
  unsigned char* getPayload();
  const unsigned char* getPayload() const;
  // The block under construction (null after extractPacket until the next write).
  detail::ZebPacket* getPacket() { return packet_; }
  const detail::ZebPacket* getPacket() const { return packet_; }
  // The attached value table (head and entries), or null.
  const ZebOutputStream* getValueTable() const;
  // Records the payload length in the block, hands the block (with its table) to the
  // caller and leaves the stream empty.
  detail::ZebPacket* extractPacket();
  // Fills the 20 wire bytes from the header (TPKT length 20 + payload, client id zero,
  // payload length) and returns the start of the TPKT prefix. Neither attaches nor counts
  // a value table.
  unsigned char* getZebPacket(const ZebHeader& header);

 private:
  void ensure(int n) {
    if (end_ - pos_ < n) grow(n);
  }
  void grow(int n);
  ZebOutputStream* attachTable();
  void copyFrom(const ZebOutputStream& other);
  void reset() noexcept;

  detail::ZebPacket* packet_ = nullptr;
  unsigned char* pos_ = nullptr;
  unsigned char* end_ = nullptr;
};

}  // namespace zebplus
