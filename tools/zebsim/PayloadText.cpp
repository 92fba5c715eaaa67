/*
 * Turns the host ids and wide strings of request payloads into text. Both readers take their bytes
 * from the caller's ByteReader, so fields must be read in the order they lie in the payload. A
 * host id may point into the frame's value table, which readHostId() checks before it touches an
 * entry.
 */
#include "tools/zebsim/PayloadText.h"

#include <arpa/inet.h>

#include "tools/zebsim/Address.h"

namespace zebsim {

std::optional<std::string> readHostId(const ZebFrame& frame, ByteReader& payload) {
  uint32_t id;
  if (!payload.u32(id)) return std::nullopt;
  if (id == 0) return std::string();
  if (!(frame.header.actionByte & kFlagValueTable)) return formatIp(id);
  const auto& t = frame.valueTable;
  if (t.size() < 8) return std::nullopt;
  uint32_t tableLen = uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3];
  if (tableLen > t.size() || tableLen < 8 || t[4] != 1) return std::nullopt;
  // The id is a byte offset from the table's start, past the 8-byte header, and needs room for the
  // 4-byte entry header and some data. The 64-bit sum keeps an id near 0xFFFFFFFF from wrapping.
  if (id < 8 || uint64_t(id) + 4 >= tableLen) return std::nullopt;
  size_t entryLen = size_t(t[id]) << 8 | t[id + 1];
  uint8_t type = t[id + 2];
  // entryLen counts its own 4-byte header: an IPv4 entry at offset 8 has length 8 and needs a
  // table of 16 bytes.
  if (entryLen < 4 || id + entryLen > tableLen) return std::nullopt;
  const uint8_t* data = t.data() + id + 4;
  size_t dataLen = entryLen - 4;
  if (type == 0 && dataLen == 4) {
    return formatIp(uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 |
                    data[3]);
  }
  if (type == 1 && dataLen == 16) {
    char buf[INET6_ADDRSTRLEN];
    if (!inet_ntop(AF_INET6, data, buf, sizeof buf)) return std::nullopt;
    return std::string(buf);
  }
  if (type == 2 && dataLen >= 1) {
    size_t n = 0;
    while (n < dataLen && data[n] != 0) ++n;
    if (n == dataLen) return std::nullopt;  // no terminator inside the entry
    return std::string(reinterpret_cast<const char*>(data), n);
  }
  return std::nullopt;
}

static void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | cp >> 18);
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::optional<std::string> readWideString(ByteReader& payload) {
  std::string out;
  uint16_t pendingHigh = 0;
  for (;;) {
    uint16_t u;
    if (!payload.u16(u)) return std::nullopt;
    // A high surrogate not followed by a low one is replaced before the new unit is handled, even
    // when that unit is the terminator.
    if (pendingHigh && (u < 0xDC00 || u > 0xDFFF)) {
      appendUtf8(out, 0xFFFD);
      pendingHigh = 0;
    }
    if (u == 0) return out;
    if (u >= 0xD800 && u <= 0xDBFF) {
      pendingHigh = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      if (pendingHigh) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        appendUtf8(out, 0x10000 + ((uint32_t(pendingHigh) - 0xD800) << 10) + (u - 0xDC00));
        pendingHigh = 0;
      } else {
        appendUtf8(out, 0xFFFD);
      }
    } else {
      appendUtf8(out, u);
    }
  }
}

}  // namespace zebsim
