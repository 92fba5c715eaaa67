/*
 * Renders a packet as text: the header as four words, then the payload, then the value table if
 * the header calls for one. `packetViewOf` collects the pointers and lengths, and
 * `formatPacketDump` appends the text to the caller's string. Lengths claimed inside the packet
 * are checked against those in the view before payload or table bytes are read, while the header
 * must have 16 readable bytes. Login payloads are masked in a copy, so the packet itself is never
 * altered.
 */
#include "protocol/log/PacketDump.h"

#include <arpa/inet.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "protocol/log/SecretMask.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/packet/ZebPacket.h"

namespace zebplus::detail {
namespace {

void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* fmt, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // `vsnprintf` returns the length the whole text needs, not what it stored: for 200 only 127
  // characters are in the buffer, and only those may be appended.
  if (n > 0) out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

// Built from single bytes, high byte first, so neither alignment nor the host's byte order
// matters: 00 00 01 02 gives 0x00000102.
std::uint32_t word32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

std::uint16_t word16(const unsigned char* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

char printable(unsigned char c) { return (c < 32 || c > 126) ? '.' : static_cast<char>(c); }

void appendPayload(std::string& out, const unsigned char* p, std::size_t n) {
  // Up to four bytes stay on the header's line; longer payloads get rows of 16. Twenty bytes give
  // rows 0000 and 0010, the second with four bytes and no padding before its text column.
  if (n <= 4) {
    for (std::size_t i = 0; i < n; ++i) appendf(out, "%02x", p[i]);
    return;
  }
  for (std::size_t row = 0; row < n; row += 16) {
    std::size_t end = row + 16 < n ? row + 16 : n;
    appendf(out, "\n  %04x ", static_cast<unsigned>(row));
    for (std::size_t i = row; i < end; ++i) {
      if ((i - row) % 4 == 0) out += ' ';
      appendf(out, "%02x", p[i]);
    }
    out += "  ";
    for (std::size_t i = row; i < end; ++i) out += printable(p[i]);
  }
}

// One entry's value after its "t<offset>  <first word> " prefix. `data` holds `n` bytes.
void appendEntryValue(std::string& out, unsigned type, const unsigned char* data, std::size_t n) {
  switch (type) {
    case 0:
      // An entry whose length does not fit its type is shown, not interpreted.
      if (n != 4) return appendf(out, "<Invalid Length %d>", static_cast<int>(n));
      return appendf(out, "IP  = %d.%d.%d.%d", data[0], data[1], data[2], data[3]);
    case 1: {
      if (n != 16) return appendf(out, "<Invalid Length %d>", static_cast<int>(n));
      char text[INET6_ADDRSTRLEN] = "";
      inet_ntop(AF_INET6, data, text, sizeof text);
      out += "IPv6= ";
      out += text;
      return;
    }
    case 2:
      out += "host= ";
      // The name ends at its terminator or at the entry's end; control bytes would break the
      // line structure of the log and are shown as '.'.
      for (std::size_t i = 0; i < n && data[i] != 0; ++i) out += printable(data[i]);
      return;
    default: return appendf(out, "<Unsupported Type %d>", static_cast<int>(type));
  }
}

void appendTable(std::string& out, const unsigned char* t, std::size_t len) {
  static constexpr const char* kFatal = "\n### Fatal error, table doesn't fit to packet";
  if (!t || len < 8) {
    out += kFatal;
    return;
  }
  appendf(out, "\n  t000  %08x.%08x", word32(t), word32(t + 4));
  std::size_t count = word16(t + 6);
  std::size_t off = 8;
  // The table's own count only limits the loop; every entry is checked before it is printed. The
  // four head bytes are tested first, since the entry's length is read from them. An IPv4 entry at
  // offset 8 has length 8, four of head and four of address, so the next one starts at 16.
  for (std::size_t k = 0; k < count; ++k) {
    // An entry shorter than its own head is malformed and could never be stepped over.
    if (off + 4 > len || word16(t + off) < 4 || off + word16(t + off) > len) {
      out += kFatal;
      return;
    }
    std::size_t entryLen = word16(t + off);
    appendf(out, "\n  t%03x  %08x ", static_cast<unsigned>(off), word32(t + off));
    // The check above guarantees a length of at least 4, so this subtraction cannot wrap around.
    appendEntryValue(out, t[off + 2], t + off + 4, entryLen - 4);
    off += entryLen;
  }
}

}  // namespace

PacketView packetViewOf(const ZebPacket& packet) {
  PacketView v;
  v.header = packet.header();
  v.payload = packet.payload();
  // A negative length becomes 0, as the cast alone would turn it into a huge size.
  v.payloadLength = packet.payloadLength > 0 ? static_cast<std::size_t>(packet.payloadLength) : 0;
  // Table bytes held by the packet take precedence; the separate table object is used only when
  // there are none.
  if (int n = packet.valueTableLength(); n > 0) {
    v.table = packet.valueTableBytes();
    v.tableLength = static_cast<std::size_t>(n);
  } else if (packet.valueTable && packet.valueTable->size() > 0) {
    v.table = packet.valueTable->getPayload();
    v.tableLength = static_cast<std::size_t>(packet.valueTable->size());
  }
  return v;
}

void formatPacketDump(std::string& out, const char* tag, const PacketView& packet) {
  const unsigned char* h = packet.header;
  appendf(out, "%s %08x.%08x.%08x.%08x: ", tag, word32(h), word32(h + 4), word32(h + 8),
          word32(h + 12));

  // The header's length field is capped by the bytes at hand: a claim of 100 with 20 present shows
  // 20.
  std::size_t shown = word16(h + 14);
  if (shown > packet.payloadLength) shown = packet.payloadLength;
  const unsigned char* payload = packet.payload;
  std::vector<unsigned char> masked;
  if (isLoginRequest(word32(h), h[4]) && shown > 0) {
    masked.assign(payload, payload + shown);
    maskLoginPayload(masked.data(), masked.size());
    payload = masked.data();
  }
  if (shown > 0) appendPayload(out, payload, shown);

  // Any value from 0x40 to 0x4F in this byte calls for a table; if the view has none,
  // `appendTable` reports that in the dump.
  if ((h[4] & 0xF0) == 0x40) appendTable(out, packet.table, packet.tableLength);
  out += '\n';
}

}  // namespace zebplus::detail
