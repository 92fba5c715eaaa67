// Byte-exact examples: what leaves the library must match these vectors to the byte.
#include <gtest/gtest.h>

#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/Exception.h"
#include "protocol/packet/PacketSplitter.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebOutputStream.h"
#include "tests/packet/PacketTestSupport.h"

using namespace zebplus;
using detail::PacketSplitter;
using detail::ZebPacket;
using packettest::Bytes;

namespace {

// A stream without a table gives empty Bytes, so a test that must tell "no table" from other
// content checks getValueTable() against nullptr itself.
Bytes valueTable(const ZebOutputStream& out) {
  const ZebOutputStream* t = out.getValueTable();
  return t ? packettest::bytes(t->getPayload(), t->size()) : Bytes{};
}

Bytes payload(const ZebOutputStream& out) {
  return packettest::bytes(out.getPayload(), out.size());
}

}  // namespace

TEST(WireExamples, EmptyRequestIsTwentyBytes) {
  ZebOutputStream out;
  const unsigned char* wire =
      out.getZebPacket(ZebHeader(0xFF050C30, 0, 0x2A, 0x7777, 0x11223344, 0x0102));
  // Every multi-byte field is big-endian. Bytes 2-3 hold the whole length, 0x14 = 20, and bytes
  // 18-19 the payload length, here 0. The sequence 0x2A sits at byte 9, after the action byte. The
  // argument 0x7777 appears nowhere in the frame.
  EXPECT_EQ(packettest::bytes(wire, 20),
            (Bytes{0x03, 0x00, 0x00, 0x14, 0xFF, 0x05, 0x0C, 0x30, 0x00, 0x2A,
                   0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x01, 0x02, 0x00, 0x00}));
}

TEST(WireExamples, HostNameGoesToTheValueTable) {
  ZebOutputStream out;
  out.writeHostId("cam");
  // The payload holds only a four-byte reference: 8 is the offset of the entry within the table,
  // just past the table's 8-byte head.
  EXPECT_EQ(payload(out), (Bytes{0, 0, 0, 8}));
  // The first four bytes are the table's total length, 0x10 = 8 head + 8 entry. The entry's own
  // length 0x0008 covers its 4 leading bytes, "cam" and the terminator, so no filler is needed.
  EXPECT_EQ(valueTable(out), (Bytes{0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x00, 0x01, 0x00, 0x08,
                                    0x02, 0x00, 0x63, 0x61, 0x6D, 0x00}));

  // On the wire the table follows the payload, flag 0x40 set, payload length without it.
  ZebPacket* p = PacketSplitter::build(out, ZebHeader(0x00010031, 3));
  EXPECT_EQ(out.size(), 0);
  // The total 0x28 = 40 is 20 header + 4 payload + 16 table, while the last two bytes count the 4
  // payload bytes alone.
  EXPECT_EQ(packettest::bytes(p->wire(), 20),
            (Bytes{3, 0, 0, 0x28, 0x00, 0x01, 0x00, 0x31, 0x40, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}));
  EXPECT_EQ(p->valueTableLength(), 16);
  // The table starts right behind the 4-byte payload, so indexes 4 to 7 are its own length field,
  // 0x00000010.
  EXPECT_EQ(p->payload()[4], 0x00);
  EXPECT_EQ(p->payload()[7], 0x10);
  ZebPacket::release(p);
}

TEST(WireExamples, NamesArePaddedToFourByteEntries) {
  struct Case {
    const char* name;
    Bytes entry;
  } cases[] = {
      {"abcd", {0x00, 0x0C, 0x02, 0x00, 'a', 'b', 'c', 'd', 0x00, 0x20, 0x20, 0x20}},
      {"ab", {0x00, 0x08, 0x02, 0x00, 'a', 'b', 0x00, 0x20}},
      {"", {0x00, 0x08, 0x02, 0x00, 0x00, 0x20, 0x20, 0x20}},
  };
  // An entry takes 4 + name + terminator, rounded up to a multiple of 4: "abcd" gives 9, so 12;
  // "ab" gives 7, so 8; the empty name gives 5, so 8. The filler after the terminator is 0x20, not
  // zero.
  for (const Case& c : cases) {
    ZebOutputStream out;
    out.enforceValueTable();
    out.writeHostId(c.name);
    Bytes expected = {0, 0, 0, static_cast<unsigned char>(8 + c.entry.size()), 1, 0, 0, 1};
    expected.insert(expected.end(), c.entry.begin(), c.entry.end());
    EXPECT_EQ(valueTable(out), expected) << c.name;
  }
}

TEST(WireExamples, DottedAddressIsDirectUntilATableExists) {
  ZebOutputStream direct;
  direct.writeHostId("10.0.0.1");
  EXPECT_EQ(payload(direct), (Bytes{0x0A, 0x00, 0x00, 0x01}));
  EXPECT_EQ(direct.getValueTable(), nullptr);

  ZebOutputStream forced;
  forced.enforceValueTable();
  forced.writeHostId("10.0.0.1");
  // With a table present even a numeric address is stored as text: 4 + 8 characters + terminator =
  // 13, rounded up to 16, which makes the table 24 = 0x18 long.
  EXPECT_EQ(payload(forced), (Bytes{0, 0, 0, 8}));
  EXPECT_EQ(valueTable(forced),
            (Bytes{0x00, 0x00, 0x00, 0x18, 0x01, 0x00, 0x00, 0x01, 0x00, 0x10, 0x02, 0x00,
                   '1',  '0',  '.',  '0',  '.',  '0',  '.',  '1',  0x00, 0x20, 0x20, 0x20}));

  // A second entry is found at the table's length before it.
  forced.writeHostId("cam");
  EXPECT_EQ(payload(forced), (Bytes{0, 0, 0, 8, 0, 0, 0, 0x18}));
}

TEST(WireExamples, HostIdZeroReadsAsNone) {
  const unsigned char zero[4] = {0, 0, 0, 0};
  ZebInputStream in(zero, 4);
  char buf[16] = "junk";
  // A zero id returns null, yet the buffer is still cleared and the four bytes are still consumed,
  // so later reads stay aligned.
  EXPECT_EQ(in.readHostId(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(in.available(), 0);
}

TEST(WireExamples, PayloadsAboveFFE0AreFragmented) {
  // Exactly one full fragment, one byte more, and three full ones plus 5 bytes: 1, 2 and 4
  // fragments.
  for (int size : {0xFFE0, 0xFFE1, 3 * 0xFFE0 + 5}) {
    Bytes data(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
      data[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 7);
    ZebOutputStream out(data.data(), size);
    ZebPacket* first = PacketSplitter::build(out, ZebHeader(0x12340030, 9));
    // Division rounded up: 0xFFE0 gives 1, and 0xFFE1 + 0xFFDF = 0x1FFC0 gives exactly 2.
    const int expectedCount = (size + 0xFFDF) / 0xFFE0;
    EXPECT_EQ(PacketSplitter::count(first), expectedCount) << size;
    Bytes joined;
    int index = 0;
    for (ZebPacket* p = first; p; p = p->next, ++index) {
      const bool last = p->next == nullptr;
      const int length = last ? size - index * 0xFFE0 : 0xFFE0;
      EXPECT_EQ(p->payloadLength, length);
      EXPECT_EQ(p->tpktLength(), 20 + length);
      EXPECT_EQ((p->wire()[18] << 8) | p->wire()[19], length);
      // 0x80 marks a fragment that has a successor; the last one, or a lone packet, carries 0.
      EXPECT_EQ(p->actionByte(), last ? 0x00 : 0x80) << size << " fragment " << index;
      EXPECT_EQ(p->command(), 0x12340030u);
      EXPECT_EQ(p->sequence(), 9);
      joined.insert(joined.end(), p->payload(), p->payload() + p->payloadLength);
    }
    EXPECT_EQ(joined, data);
    while (first) {
      // The link is read before the packet that holds it is released.
      ZebPacket* next = first->next;
      ZebPacket::release(first);
      first = next;
    }
  }
}

TEST(WireExamples, ErrorRepliesAndLocalErrors) {
  struct Case {
    Bytes frame;
    int callbackCode;
  } cases[] = {
      {packettest::frame(3, {0xF0, 0x12}), 0xF012},
      {packettest::frame(3, {0xF0}), 0xF0},
      {packettest::frame(3, {0x40, 0x99}), 0x40},
      {packettest::frame(3, {}), 0xFF},  // no code byte: still a failure
      {packettest::frame(1, {0x40}), 0},
      {packettest::frame(2, {}), 0},
  };
  // A second byte counts only after 0xF0: {0xF0, 0x12} gives 0xF012, but {0x40, 0x99} gives 0x40.
  // Frames built with 1 or 2 report 0, even with a payload byte.
  for (const Case& c : cases) {
    ZebPacket* p = packettest::receive(c.frame);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZebHeader::fromPacket(*p).errorCode, c.callbackCode);
    ZebPacket::release(p);
  }

  ZebPacket* p = packettest::receive(packettest::frame(0, {1, 2, 3}));
  // A local code above 0xFF keeps only its low byte in the payload; action 0xFF stands for the
  // rest, so 0x01 reads back as 0x101. The three received bytes are replaced.
  p->makeLocalError(ResponseTimeout);
  EXPECT_EQ(p->actionByte(), 0xFF);
  EXPECT_EQ(p->payloadLength, 1);
  EXPECT_EQ(p->payload()[0], 0x01);
  const ZebHeader h = ZebHeader::fromPacket(*p);
  EXPECT_EQ(h.action, 0xFF);
  EXPECT_EQ(h.errorCode, 0x101);
  // A code that fits in one byte takes the form of an error reply, action 3, and can overwrite an
  // earlier local error.
  p->makeLocalError(0x40);
  EXPECT_EQ(p->actionByte(), 3);
  EXPECT_EQ(ZebHeader::fromPacket(*p).errorCode, 0x40);
  ZebPacket::release(p);
}

TEST(WireExamples, ReadStringLeavesTheCutRest) {
  const char text[] = "abcdef";
  ZebInputStream in(text, sizeof text);
  char buf[4];
  EXPECT_STREQ(in.readString(buf, sizeof buf), "abc");
  // The stream began with 7 bytes, terminator included. Three were copied and buf's fourth place
  // took a terminator, which leaves "def" and the original terminator.
  EXPECT_EQ(in.available(), 4);
  char rest[16];
  EXPECT_STREQ(in.readString(rest, sizeof rest), "def");
  EXPECT_EQ(in.available(), 0);
  // An exhausted stream yields an empty string and overwrites the old "def"; it does not return
  // null.
  EXPECT_STREQ(in.readString(rest, sizeof rest), "");
}

TEST(WireExamples, ReadWStringStopsAfterNUnits) {
  const unsigned char units[] = {0, 'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0, 0};
  ZebInputStream in(units, sizeof units);
  wchar_t buf[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(in.readWString(buf, 3), 3);
  EXPECT_EQ(std::wstring(buf, 4), std::wstring(L"helx"));  // no terminator stored
  EXPECT_EQ(in.available(), 6);
  unsigned short tail[8];
  // This read ends at the zero unit, not at the limit of 8, and the zero is both stored and
  // counted: 'l', 'o', 0.
  EXPECT_EQ(in.readWString(tail, 8), 3);
  EXPECT_EQ(tail[0], 'l');
  EXPECT_EQ(tail[1], 'o');
  EXPECT_EQ(tail[2], 0);
}

TEST(WireExamples, PayloadWithTableMustStayBelowFFE0) {
  // Table of one name entry: 8 + 8 bytes.
  for (int payloadBytes : {0xFFE0 - 16 - 4 - 1, 0xFFE0 - 16 - 4}) {
    ZebOutputStream out;
    out.writeHostId("cam");
    const packettest::Bytes filler(static_cast<std::size_t>(payloadBytes), 0x11);
    out.write(filler.data(), payloadBytes);
    const int size = out.size();
    // The reference adds 4 to the filler, so the first pass reaches 0xFFDF with the table and is
    // built. The second reaches 0xFFE0 and is refused, although a payload of that size without a
    // table still fits one packet.
    if (size + 16 < 0xFFE0) {
      ZebPacket* p = PacketSplitter::build(out, ZebHeader(1, 1));
      EXPECT_EQ(p->tpktLength(), 20 + size + 16);
      EXPECT_EQ(p->next, nullptr);
      ZebPacket::release(p);
    } else {
      EXPECT_THROW(PacketSplitter::build(out, ZebHeader(1, 1)), BadParameterException*);
      EXPECT_EQ(out.size(), size);  // nothing taken
      ASSERT_NE(out.getValueTable(), nullptr);
    }
  }
}
