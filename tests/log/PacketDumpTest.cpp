#include "protocol/log/PacketDump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/packet/ZebPacket.h"

namespace zebplus::detail {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes header(std::uint32_t command, unsigned char actionByte, unsigned char seq,
             std::uint16_t clientId, std::uint32_t session, std::uint16_t num,
             std::uint16_t length) {
  return {static_cast<unsigned char>(command >> 24),
          static_cast<unsigned char>(command >> 16),
          static_cast<unsigned char>(command >> 8),
          static_cast<unsigned char>(command),
          actionByte,
          seq,
          static_cast<unsigned char>(clientId >> 8),
          static_cast<unsigned char>(clientId),
          static_cast<unsigned char>(session >> 24),
          static_cast<unsigned char>(session >> 16),
          static_cast<unsigned char>(session >> 8),
          static_cast<unsigned char>(session),
          static_cast<unsigned char>(num >> 8),
          static_cast<unsigned char>(num),
          static_cast<unsigned char>(length >> 8),
          static_cast<unsigned char>(length)};
}

std::string dump(const char* tag, const Bytes& h, const Bytes& payload, const Bytes& table = {}) {
  PacketView v;
  v.header = h.data();
  v.payload = payload.data();
  v.payloadLength = payload.size();
  v.table = table.empty() ? nullptr : table.data();
  v.tableLength = table.size();
  std::string out;
  formatPacketDump(out, tag, v);
  return out;
}

TEST(PacketDump, ShortPayloadsStayOnTheHeaderLine) {
  EXPECT_EQ(dump("send", header(0x002F1030, 0, 5, 0x0102, 0, 7, 2), {0x01, 0x02}),
            "send 002f1030.00050102.00000000.00070002: 0102\n");
  EXPECT_EQ(dump("tout", header(0xFF050C30, 0xFF, 1, 0, 0xA1B2C3D4, 0, 1), {0x01}),
            "tout ff050c30.ff010000.a1b2c3d4.00000001: 01\n");
  EXPECT_EQ(dump("recv", header(0x00400020, 2, 0, 0, 0, 0, 0), {}),
            "recv 00400020.02000000.00000000.00000000: \n");
  EXPECT_EQ(dump("send", header(1, 0, 0, 0, 0, 0, 4), {0xDE, 0xAD, 0xBE, 0xEF}),
            "send 00000001.00000000.00000000.00000004: deadbeef\n");
}

TEST(PacketDump, LongPayloadsGoInRowsOfSixteen) {
  Bytes payload;
  for (int i = 0; i < 16; ++i) payload.push_back(static_cast<unsigned char>(i));
  for (char c : std::string("AB~\x7f")) payload.push_back(static_cast<unsigned char>(c));
  EXPECT_EQ(dump("recv", header(0, 1, 0, 0, 0, 0, 20), payload),
            "recv 00000000.01000000.00000000.00000014: "
            "\n  0000  00010203 04050607 08090a0b 0c0d0e0f  ................"
            "\n  0010  41427e7f  AB~.\n");
  // Five bytes already take the row form; a partial group is not padded.
  EXPECT_EQ(dump("send", header(0, 0, 0, 0, 0, 0, 5), {'h', 'e', 'l', 'l', 'o'}),
            "send 00000000.00000000.00000000.00000005: \n  0000  68656c6c 6f  hello\n");
}

TEST(PacketDump, ShownLengthIsTheHeadersButNeverMoreThanPresent) {
  // The header claims 256 bytes, only 2 are there.
  EXPECT_EQ(dump("recv", header(0, 1, 0, 0, 0, 0, 0x100), {0x01, 0x02}),
            "recv 00000000.01000000.00000000.00000100: 0102\n");
  // The header claims fewer than present.
  EXPECT_EQ(dump("recv", header(0, 1, 0, 0, 0, 0, 1), {0x01, 0x02}),
            "recv 00000000.01000000.00000000.00000001: 01\n");
}

// A value table with one entry of every kind: IPv4, IPv6, name, unknown type 7.
Bytes fullTable() {
  Bytes t = {0, 0, 0, 0x30, 1, 0, 0, 4};
  Bytes e1 = {0, 8, 0, 0, 10, 1, 2, 3};
  Bytes e2 = {0, 0x14, 1, 0, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  Bytes e3 = {0, 8, 2, 0, 'c', 'a', 'm', 0};
  Bytes e4 = {0, 4, 7, 0};
  for (const Bytes* e : {&e1, &e2, &e3, &e4}) t.insert(t.end(), e->begin(), e->end());
  return t;
}

const char* const kTableHead = "recv 00000000.41000000.00000000.00000004: 00000008";
const char* const kFirstTwo =
    "\n  t000  00000030.01000004"
    "\n  t008  00080000 IP  = 10.1.2.3"
    "\n  t010  00140100 IPv6= fe80::1";
const char* const kFatal = "\n### Fatal error, table doesn't fit to packet";

TEST(PacketDump, ValueTableIsListedEntryByEntry) {
  EXPECT_EQ(dump("recv", header(0, 0x41, 0, 0, 0, 0, 4), {0, 0, 0, 8}, fullTable()),
            std::string(kTableHead) + kFirstTwo +
                "\n  t024  00080200 host= cam"
                "\n  t02c  00040700 <Unsupported Type 7>\n");
}

TEST(PacketDump, TableIsShownOnlyForFlag40Alone) {
  // 0x80 (more fragments) and the local-error byte 0xFF both hide the table.
  for (unsigned char action : {0x01, 0xC1, 0xFF, 0x71}) {
    std::string out = dump("recv", header(0, action, 0, 0, 0, 0, 4), {0, 0, 0, 8}, fullTable());
    EXPECT_EQ(out.find("t000"), std::string::npos) << int(action);
    EXPECT_EQ(out.back(), '\n');
  }
}

TEST(PacketDump, TableThatDoesNotFitEndsWithTheFatalLine) {
  const Bytes h = header(0, 0x41, 0, 0, 0, 0, 4);
  const Bytes p = {0, 0, 0, 8};
  Bytes cut = fullTable();
  cut.resize(40);  // the name entry at 36 needs 8 bytes
  EXPECT_EQ(dump("recv", h, p, cut), std::string(kTableHead) + kFirstTwo + kFatal + "\n");

  cut.resize(38);  // not even the entry's head fits
  EXPECT_EQ(dump("recv", h, p, cut), std::string(kTableHead) + kFirstTwo + kFatal + "\n");

  // A head shorter than 8 bytes, and no table at all.
  EXPECT_EQ(dump("recv", h, p, Bytes{0, 0, 0, 8}), std::string(kTableHead) + kFatal + "\n");
  EXPECT_EQ(dump("recv", h, p, {}), std::string(kTableHead) + kFatal + "\n");

  // An entry claiming length 0 could never be stepped over.
  EXPECT_EQ(dump("recv", h, p, Bytes{0, 0, 0, 12, 1, 0, 0, 3, 0, 0, 0, 0}),
            std::string(kTableHead) + "\n  t000  0000000c.01000003" + kFatal + "\n");
}

TEST(PacketDump, MalformedEntriesAreShownNotInterpreted) {
  Bytes t = {0, 0, 0, 0x1c, 1,   0,    0,   2, 0, 0x0c,
             0, 0, 1, 2,    3,   4,    5,   6, 7, 8,  // IPv4 entry with 8 data bytes
             0, 8, 2, 0,    'c', '\n', 'm', 0};       // name with a line break
  EXPECT_EQ(dump("recv", header(0, 0x41, 0, 0, 0, 0, 4), {0, 0, 0, 8}, t),
            std::string(kTableHead) +
                "\n  t000  0000001c.01000002"
                "\n  t008  000c0000 <Invalid Length 8>"
                "\n  t014  00080200 host= c.m\n");
}

TEST(PacketDump, LoginAuthStringIsMasked) {
  // kind, method 0, auth length 13, one message code, "+mavu:secret+"
  Bytes p = {1, 0, 0, 0, 0, 13, 0, 1, 0xff, 0x03};
  for (char c : std::string("+mavu:secret+")) p.push_back(static_cast<unsigned char>(c));
  std::string out =
      dump("send", header(0xFF000C31, 0, 2, 0, 0, 0, static_cast<std::uint16_t>(p.size())), p);
  EXPECT_EQ(out,
            "send ff000c31.00020000.00000000.00000017: "
            "\n  0000  01000000 000d0001 ff032a2a 2a2a2a2a  ..........******"
            "\n  0010  2a2a2a2a 2a2a2a  *******\n");

  // A code count that overruns the payload masks everything behind the fixed fields.
  Bytes odd = {1, 0, 0, 0, 0, 4, 0x7f, 0xff, 'p', 'w', 'd', '!'};
  out = dump("recv", header(0xFF000C31, 0, 2, 0, 0, 0, 12), odd);
  EXPECT_EQ(out.find("7077"), std::string::npos);
  EXPECT_NE(out.find("2a2a2a2a  ........****"), std::string::npos);

  // The device's answer to the login carries no secret and is shown as it is.
  EXPECT_EQ(dump("recv", header(0xFF000C31, 1, 2, 0, 0, 0, 4), {1, 3, 0, 9}),
            "recv ff000c31.01020000.00000000.00000004: 01030009\n");
}

TEST(PacketDump, ViewOfAReceivedBlockFindsTheTableBehindThePayload) {
  const Bytes h = header(0x12340030, 0x41, 3, 0, 0, 0, 4);
  const Bytes body = {0, 0, 0, 8, 0, 0, 0, 0x10, 1, 0, 0, 1, 0, 8, 2, 0, 'c', 'a', 'm', 0};
  ZebPacket* p = ZebPacket::allocate(static_cast<int>(body.size()));
  p->wire()[0] = 3;
  std::copy(h.begin(), h.end(), p->header());
  std::copy(body.begin(), body.end(), p->payload());
  p->setTpktLength(20 + static_cast<int>(body.size()));
  p->payloadLength = 4;
  std::string out;
  formatPacketDump(out, "recv", packetViewOf(*p));
  ZebPacket::release(p);
  EXPECT_EQ(out,
            "recv 12340030.41030000.00000000.00000004: 00000008"
            "\n  t000  00000010.01000001"
            "\n  t008  00080200 host= cam\n");
}

TEST(PacketDump, ViewOfAnOutgoingBlockReadsTheAttachedTable) {
  ZebOutputStream out;
  out.writeHostId("cam");
  out.getZebPacket(ZebHeader(0x12340031, 9));
  ZebPacket* p = out.extractPacket();
  p->wire()[ZebPacket::kActionAt] |= ZebPacket::kFlagValueTable;
  std::string text;
  formatPacketDump(text, "send", packetViewOf(*p));
  ZebPacket::release(p);
  EXPECT_EQ(text,
            "send 12340031.40090000.00000000.00000004: 00000008"
            "\n  t000  00000010.01000001"
            "\n  t008  00080200 host= cam\n");
}

}  // namespace
}  // namespace zebplus::detail
