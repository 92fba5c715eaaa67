// Malformed value tables, row by row: every bad entry is BadParameter, never a stray read.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "protocol/packet/Exception.h"
#include "tests/packet/PacketTestSupport.h"

using namespace zebplus;
using packettest::Bytes;

namespace {

// Builds frames with a hand-made value table and host id, so that combinations no writer produces
// reach readHostId. The payload holds a four-byte offset, the table starts with an 8-byte head,
// and packettest::frame joins both and sets flag 0x40. Offsets count from the start of the table,
// head included, so the first entry is at 8. An entry's two-byte length covers its own 4-byte head
// as well as the data.
Bytes id(unsigned offset) {
  return {static_cast<unsigned char>(offset >> 24), static_cast<unsigned char>(offset >> 16),
          static_cast<unsigned char>(offset >> 8), static_cast<unsigned char>(offset)};
}

// headLength changes only the length written into the head, not the bytes that follow. With 12 the
// head claims four bytes fewer than the 16 of an IPv4 table; -1 writes the true length.
Bytes table(const Bytes& entries, int headLength = -1) {
  const unsigned length = headLength >= 0 ? static_cast<unsigned>(headLength)
                                          : 8 + static_cast<unsigned>(entries.size());
  Bytes t = {static_cast<unsigned char>(length >> 24),
             static_cast<unsigned char>(length >> 16),
             static_cast<unsigned char>(length >> 8),
             static_cast<unsigned char>(length),
             1,
             0,
             0,
             1};
  t.insert(t.end(), entries.begin(), entries.end());
  return t;
}

}  // namespace

TEST(ValueTable, BadEntriesThrowAndKeepThePosition) {
  const Bytes v4Entry = {0, 8, 0, 0, 10, 0, 0, 1};
  // Valid offsets here start at 8 and stay below 16. 0xFFFFFFF0 also covers wrap-around: adding 16
  // gives 0 in 32 bits, so a check on the sum alone would let it through.
  struct Case {
    const char* what;
    unsigned offset;
    Bytes table;
  } cases[] = {
      {"offset inside the head", 4, table(v4Entry)},
      {"offset at the end", 16, table(v4Entry)},
      {"offset far outside", 0xFFFFFFF0u, table(v4Entry)},
      {"entry longer than the table", 8, table({0, 12, 0, 0, 10, 0, 0, 1})},
      {"entry shorter than its head", 8, table({0, 2, 0, 0, 10, 0, 0, 1})},
      {"unknown type", 8, table({0, 8, 7, 0, 10, 0, 0, 1})},
      {"IPv4 of wrong length", 8, table({0, 12, 0, 0, 10, 0, 0, 1, 2, 3, 4, 5})},
      {"IPv6 of wrong length", 8, table({0, 8, 1, 0, 10, 0, 0, 1})},
      {"name without data", 8, table({0, 4, 2, 0, 0, 0, 0, 0})},
      {"head claims less than the entry", 8, table(v4Entry, 12)},
      {"head claims more than arrived", 12, table(v4Entry, 400)},
      {"table without head", 8, Bytes{0, 0, 0, 8, 1}},
  };
  for (const Case& c : cases) {
    Bytes payload = id(c.offset);
    // With five payload bytes the table starts at an odd position in the block, so its fields must
    // be read without relying on alignment.
    payload.push_back(0x5A);
    // The text and the sockaddr reader must refuse the same entries.
    for (int asAddress = 0; asAddress < 2; ++asAddress) {
      ZebInputStream in;
      packettest::adopt(in, packettest::frame(1, payload, c.table));
      // The frame itself is accepted, since receiving does not inspect the table. Bad entries show
      // up only when a host id is read.
      ASSERT_NE(in.getPacket(), nullptr) << c.what;
      char text[64];
      sockaddr_in6 sa{};
      if (asAddress) {
        EXPECT_THROW(in.readHostId(reinterpret_cast<sockaddr*>(&sa), sizeof sa),
                     BadParameterException*)
            << c.what;
      } else {
        EXPECT_THROW(in.readHostId(text, sizeof text), BadParameterException*) << c.what;
      }
      EXPECT_EQ(in.pos(), 0) << c.what;
    }
  }
}

TEST(ValueTable, EntriesAreFoundAtTheirOffsets) {
  // Second entry at 16; a name with no terminator and a head that allows exactly it.
  const Bytes entries = {0, 8, 0, 0, 192, 168, 0, 1, 0, 8, 2, 0, 'n', 'a', 'm', 'e'};
  // The ids name the second entry first, because the order in the payload is independent of the
  // order in the table.
  Bytes payload = id(16);
  const Bytes more = id(8);
  payload.insert(payload.end(), more.begin(), more.end());
  ZebInputStream in;
  packettest::adopt(in, packettest::frame(1, payload, table(entries)));
  char text[3];
  // Two characters and the zero fill the buffer. The end of the name comes from the entry length,
  // 8 - 4 = 4, as the data has no terminator.
  EXPECT_STREQ(in.readHostId(text, sizeof text), "na");
  char full[16];
  EXPECT_STREQ(in.readHostId(full, sizeof full), "192.168.0.1");

  // Without flag 0x40 the same four bytes are an address.
  ZebInputStream plain;
  packettest::adopt(plain, packettest::frame(1, id(16)));
  EXPECT_STREQ(plain.readHostId(full, sizeof full), "0.0.0.16");
}

TEST(ValueTable, ReceivedPayloadLengthDependsOnTheFlag) {
  using detail::ZebPacket;
  // Flag 0x40: the header's payload length splits payload and table.
  Bytes withTable = packettest::frame(1, {1, 2}, table({}));
  ZebPacket* p = packettest::receive(withTable);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->payloadLength, 2);
  EXPECT_EQ(p->valueTableLength(), 8);
  ZebPacket::release(p);
  // Without it the header field is not consulted.
  Bytes plain = packettest::frame(1, {1, 2, 3});
  plain[19] = 0x77;
  p = packettest::receive(plain);
  // The length field now claims 119 bytes, but the payload is the TPKT length less the headers: 23
  // - 20 = 3.
  EXPECT_EQ(p->payloadLength, 3);
  EXPECT_EQ(p->valueTableLength(), 0);
  ZebPacket::release(p);
  // A header payload length beyond the frame is a framing error, as is a TPKT length
  // below 20 or a wrong version.
  withTable[19] = 0x30;
  // 0x30 is 48, while only 2 + 8 = 10 bytes follow the headers.
  EXPECT_EQ(packettest::receive(withTable), nullptr);
  const unsigned char shortFrame[4] = {3, 0, 0, 19};
  EXPECT_EQ(ZebPacket::framedCapacity(shortFrame), -1);
  const unsigned char badVersion[4] = {2, 0, 0, 20};
  EXPECT_EQ(ZebPacket::framedCapacity(badVersion), -1);
  const unsigned char empty[4] = {3, 0, 0, 20};
  // Exactly 20 bytes is a valid frame without payload, so a capacity of 0 must not be treated like
  // the error value -1.
  EXPECT_EQ(ZebPacket::framedCapacity(empty), 0);
}
