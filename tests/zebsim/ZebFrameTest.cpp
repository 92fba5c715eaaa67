// ZEB+ packets as the simulated devices read and write them: TPKT framing, headers,
// error replies, host ids with and without value table, wide strings and the stream
// reader with fragments and broken framing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/zebsim/PayloadText.h"
#include "tools/zebsim/TpktReader.h"
#include "tools/zebsim/ZebFrame.h"

#include "tests/zebsim/HexBytes.h"

using namespace zebsim;

namespace {

using zebsim::test::bytes;

ZebFrame frameOf(const std::string& hex) {
  auto f = decodeFrame(bytes(hex));
  EXPECT_TRUE(f) << hex;
  return f ? *f : ZebFrame{};
}

}  // namespace

TEST(ZebFrame, EmptyReplyIsTwentyBytesOnTcp) {
  ZebFrameHeader request;
  request.command = kCmdLiveCheck;
  request.sequence = 7;
  request.sessionId = 0x01020304;
  request.num = 9;
  request.clientId = 0x55;
  auto reply = encodeTpkt(replyHeader(request, kReply, 0x0012), {});
  EXPECT_EQ(reply, bytes("03000014 002f1030 01 07 0012 01020304 0009 0000"));
}

TEST(ZebFrame, ReplyWithPayloadAndDatagramForm) {
  ZebFrameHeader h;
  h.command = kCmdLogin;
  h.actionByte = kReply;
  h.sequence = 2;
  h.clientId = 1;
  std::vector<uint8_t> payload = {1, 3, 0, 1};
  EXPECT_EQ(encodeTpkt(h, payload),
            bytes("03000018 ff000c31 01 02 0001 00000000 0000 0004 01030001"));
  EXPECT_EQ(encodeDatagram(h, payload), bytes("ff000c31 01 02 0001 00000000 0000 0004 01030001"));
}

TEST(ZebFrame, ErrorPayloadIsOneByteUpTo255ElseTwo) {
  EXPECT_EQ(errorPayload(0x40), bytes("40"));
  EXPECT_EQ(errorPayload(0xFF), bytes("ff"));
  EXPECT_EQ(errorPayload(0xF012), bytes("f012"));
}

TEST(ZebFrame, ValueTableFlagSplitsPayloadFromTable) {
  // DNS request whose host id 8 points at the name entry "cam".
  ZebFrame f = frameOf(
      "0a1f0831 40 01 0001 00000000 0000 0004 00000008 00000010 01000001 00080200 63616d00");
  EXPECT_EQ(f.header.action(), kRequest);
  EXPECT_EQ(f.payload, bytes("00000008"));
  EXPECT_EQ(f.valueTable.size(), 16u);
  // Without the flag everything after the header is payload, whatever the length field says.
  ZebFrame plain = frameOf("0a1f0831 00 01 0001 00000000 0000 0000 0a000001");
  EXPECT_EQ(plain.payload, bytes("0a000001"));
  // With the flag a length beyond the packet is malformed.
  EXPECT_FALSE(decodeFrame(bytes("0a1f0831 40 01 0001 00000000 0000 0009 00000008")));
  EXPECT_FALSE(decodeFrame(bytes("0a1f0831 00 01 0001 00000000 0000")));
}

TEST(PayloadText, HostIds) {
  const char* head = "0a1f0831 40 01 0001 00000000 0000 0004 ";
  struct Case {
    std::string frame;
    const char* expected;  // nullptr: malformed
  } cases[] = {
      {"0a1f0831 00 01 0001 00000000 0000 0004 0a000001", "10.0.0.1"},
      {"0a1f0831 00 01 0001 00000000 0000 0004 00000000", ""},
      {std::string(head) + "00000008 00000010 01000001 00080200 63616d00", "cam"},
      {std::string(head) + "00000008 00000014 01000001 000c0200 63616d31 00202020", "cam1"},
      {std::string(head) + "00000008 00000010 01000001 00080000 c0a80001", "192.168.0.1"},
      {std::string(head) +
           "00000008 0000001c 01000001 00140100 fe800000 00000000 00000000 00000001",
       "fe80::1"},
      {std::string(head) + "00000010 00000010 01000001 00080200 63616d00",
       nullptr},  // beyond the table
      {std::string(head) + "00000008 00000010 01000001 00090200 63616d00",
       nullptr},  // entry too long
      {std::string(head) + "00000008 00000010 01000001 00080200 63616d31",
       nullptr},  // no terminator
      {std::string(head) + "00000008 00000010 01000001 00080700 63616d00",
       nullptr},  // unknown type
      {std::string(head) + "00000004 00000010 01000001 00080200 63616d00",
       nullptr},  // inside the head
      {std::string(head) + "00000008 00000020 01000001 00080200 63616d00",
       nullptr},                                                   // length beyond data
      {"0a1f0831 00 01 0001 00000000 0000 0003 0a0000", nullptr},  // truncated id
  };
  for (const auto& c : cases) {
    ZebFrame f = frameOf(c.frame);
    ByteReader r(f.payload);
    auto text = readHostId(f, r);
    if (!c.expected) {
      EXPECT_FALSE(text) << c.frame;
    } else {
      ASSERT_TRUE(text) << c.frame;
      EXPECT_EQ(*text, c.expected) << c.frame;
    }
  }
}

TEST(PayloadText, WideStrings) {
  struct Case {
    const char* hex;
    const char* expected;
  } cases[] = {
      {"00430061006d00000041", "Cam"},           // stops at the zero unit
      {"00e4006e00000000", "\xc3\xa4n"},         // U+00E4
      {"d83dde0000000000", "\xf0\x9f\x98\x80"},  // surrogate pair
      {"dc00004100000000",
       "\xef\xbf\xbd"
       "A"},                  // lone low surrogate
      {"00430061", nullptr},  // no zero unit
      {"004300", nullptr},    // odd byte count
  };
  for (const auto& c : cases) {
    auto b = bytes(c.hex);
    ByteReader r(b);
    auto text = readWideString(r);
    if (!c.expected) {
      EXPECT_FALSE(text) << c.hex;
    } else {
      ASSERT_TRUE(text) << c.hex;
      EXPECT_EQ(*text, c.expected) << c.hex;
    }
  }
}

TEST(TpktReader, CutsPacketsAcrossArbitraryReads) {
  auto a = bytes("03000014 ff050c30 00 01 0000 00000000 0000 0000");
  auto b = bytes("03000016 00241431 00 02 0001 00000000 0000 0002 0000");
  std::vector<uint8_t> stream = a;
  stream.insert(stream.end(), b.begin(), b.end());
  TpktReader reader;
  std::vector<ZebFrame> frames;
  for (uint8_t byte : stream) {  // one byte at a time
    reader.feed(std::span(&byte, 1));
    while (auto f = reader.next()) frames.push_back(*f);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].header.command, kCmdChallenge);
  EXPECT_EQ(frames[1].header.command, kCmdSetName);
  EXPECT_EQ(frames[1].payload, bytes("0000"));
  EXPECT_EQ(reader.lastRaw(), b);
  EXPECT_FALSE(reader.failed());
}

TEST(TpktReader, JoinsFragmentsOfOneCommand) {
  TpktReader reader;
  reader.feed(bytes("03000016 00241431 80 05 0001 00000000 0000 0002 0041"));
  reader.feed(bytes("03000016 00241431 80 05 0001 00000000 0000 0002 0042"));
  reader.feed(bytes("03000016 00241431 00 05 0001 00000000 0000 0002 0000"));
  auto f = reader.next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->header.actionByte, 0);
  EXPECT_EQ(f->payload, bytes("004100420000"));
  EXPECT_FALSE(reader.next());
  // A chain broken by another command is dropped; the other packet still arrives.
  reader.feed(bytes("03000016 00241431 80 06 0001 00000000 0000 0002 0041"));
  reader.feed(bytes("03000014 002f1030 00 07 0001 00000000 0000 0000"));
  auto g = reader.next();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->header.command, kCmdLiveCheck);
  EXPECT_TRUE(g->payload.empty());
}

TEST(TpktReader, BrokenFramingFailsForGood) {
  struct Case {
    const char* hex;
  } cases[] = {
      {"05000014 ff050c30 00 01 0000 00000000 0000 0000"},           // version
      {"03000010 ff050c30 00 01 0000 00000000"},                     // length below 20
      {"03000018 0a1f0831 40 01 0001 00000000 0000 0009 00000008"},  // payload length beyond the
                                                                     // packet
  };
  for (const auto& c : cases) {
    TpktReader reader;
    reader.feed(bytes(c.hex));
    EXPECT_FALSE(reader.next()) << c.hex;
    EXPECT_TRUE(reader.failed()) << c.hex;
    reader.feed(bytes("03000014 ff050c30 00 01 0000 00000000 0000 0000"));
    EXPECT_FALSE(reader.next()) << c.hex;
  }
}
