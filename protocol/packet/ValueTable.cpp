/*
 * Finds one entry of a received value table, checks its bounds against the bytes that arrived, and
 * returns an Entry that points into the table and so lasts only as long as it.
 */
#include "protocol/packet/ValueTable.h"

#include "protocol/packet/Exception.h"

namespace zebplus::detail {

ValueTable::Entry ValueTable::find(const unsigned char* table, int tableBytes,
                                   std::uint32_t offset) {
  if (!table || tableBytes < kHeadBytes) Exception::doThrow(BadParameter);
  // The head's length field may claim less than arrived, never more than arrived.
  std::uint64_t length = (std::uint64_t{table[0]} << 24) | (std::uint64_t{table[1]} << 16) |
                         (std::uint64_t{table[2]} << 8) | table[3];
  if (length > static_cast<std::uint64_t>(tableBytes))
    length = static_cast<std::uint64_t>(tableBytes);
  const std::uint64_t at = offset;
  // An IPv4 entry at offset 8 of a 16-byte table passes: 8 + 4 < 16 here and 8 + 8 <= 16 below,
  // which leaves 4 data bytes.
  if (at < kHeadBytes || at + kEntryHeadBytes >= length) Exception::doThrow(BadParameter);
  const unsigned char* entry = table + at;
  const int entryLength = (entry[0] << 8) | entry[1];
  if (entryLength < kEntryHeadBytes || at + static_cast<std::uint64_t>(entryLength) > length) {
    Exception::doThrow(BadParameter);
  }
  return Entry{entry[2], entry + kEntryHeadBytes, entryLength - kEntryHeadBytes};
}

}  // namespace zebplus::detail
