#pragma once
// The value table behind a payload: names and IPv6 addresses that do not fit a 4-byte host
// id. Layout: head of 8 bytes (total length 32-bit, format 1, 0, entry count 16-bit), then
// entries of 2 bytes length (head included), 1 byte type, 1 byte 0 and the data. A host id
// refers to an entry by its offset from the table start.
//
// Encoding is done by ZebOutputStream, decoding by ZebInputStream; both use these helpers.
#include <cstdint>

namespace zebplus::detail {

struct ValueTable {
  static constexpr int kHeadBytes = 8;
  static constexpr int kEntryHeadBytes = 4;
  static constexpr unsigned char kFormat = 1;

  enum EntryType : unsigned char { kIPv4 = 0, kIPv6 = 1, kName = 2 };

  struct Entry {
    unsigned char type;
    const unsigned char* data;
    int dataLength;  // entry length minus its 4-byte head
  };

  // The entry at `offset` of a table of `tableBytes` bytes. The table length is the smaller
  // of the head's length field and tableBytes. Throws BadParameter when the table has no
  // head, the offset points into the head, or the entry does not lie inside the table.
  static Entry find(const unsigned char* table, int tableBytes, std::uint32_t offset);

  // Entry length of a name of `length` characters: the characters, a zero byte and spaces
  // up to the next multiple of four (length + pad + 5).
  static int nameEntryLength(int length) { return length + (3 - length % 4) + 5; }
};

}  // namespace zebplus::detail
