/*
 * Makes an owned copy of a datagram, so the stored answer does not depend on the caller's buffer.
 */
#include "protocol/discovery/detail/StoredAnswer.h"

#include <cstring>

namespace zebplus::detail {

StoredAnswer StoredAnswer::copyOf(const unsigned char* data, int length, std::uint32_t address,
                                  int kind, int entryIndex) {
  StoredAnswer a;
  // Left uninitialised because the copy fills it; length 0 still allocates one byte.
  a.bytes = std::make_unique_for_overwrite<unsigned char[]>(length > 0 ? length : 1);
  if (length > 0) std::memcpy(a.bytes.get(), data, static_cast<std::size_t>(length));
  a.length = length;
  a.address = address;
  a.kind = kind;
  a.textLength = kind == kXml ? length : 0;
  a.entryIndex = entryIndex;
  return a;
}

}  // namespace zebplus::detail
