// Cutting the TPKT stream into packets: any split of the bytes, back-to-back packets, value
// tables, and the framing errors that end a connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/packet/ZebPacket.h"
#include "protocol/transport/TpktReader.h"

namespace {

using zebplus::detail::TpktReader;
using zebplus::detail::ZebPacket;
using Bytes = std::vector<unsigned char>;

Bytes hex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

struct Result {
  std::vector<std::string> packets;  // "command/sequence/payload length"
  bool broken = false;
};

// Feeds `bytes` in chunks of `chunk` bytes.
Result feed(const Bytes& bytes, std::size_t chunk) {
  TpktReader reader;
  Result r;
  std::size_t at = 0;
  while (at < bytes.size() && !r.broken) {
    const std::size_t n = std::min(chunk, bytes.size() - at);
    std::size_t used = 0;
    while (used < n && !r.broken) {
      ZebPacket* p = nullptr;
      used += reader.consume(bytes.data() + at + used, n - used, p, r.broken);
      if (p) {
        char text[64];
        std::snprintf(text, sizeof text, "%08x/%d/%d", p->command(), p->sequence(),
                      p->payloadLength);
        r.packets.push_back(text);
        ZebPacket::release(p);
      }
    }
    at += n;
  }
  return r;
}

const std::string kReply =
    "03000018"
    "002f1031"
    "01"
    "07"
    "0001"
    "00000000"
    "0000"
    "0004"
    "11223344";
const std::string kEmpty =
    "03000014"
    "ff030030"
    "02"
    "02"
    "0001"
    "00000000"
    "0000"
    "0000";
// Payload 4 bytes (header says 4) and an 8-byte value table behind it, flag 0x40.
const std::string kTable =
    "03000020"
    "0a1f0831"
    "41"
    "03"
    "0000"
    "00000000"
    "0000"
    "0004"
    "00000008"
    "0000000801000000";

TEST(TpktReader, AnySplitOfTheStreamGivesTheSamePackets) {
  const Bytes stream = hex(kReply + kEmpty + kTable);
  for (std::size_t chunk : {1u, 2u, 3u, 4u, 5u, 19u, 20u, 21u, 1000u}) {
    Result r = feed(stream, chunk);
    EXPECT_FALSE(r.broken) << chunk;
    EXPECT_EQ((std::vector<std::string>{"002f1031/7/4", "ff030030/2/0", "0a1f0831/3/4"}), r.packets)
        << chunk;
  }
}

TEST(TpktReader, FramingErrors) {
  const std::pair<const char*, std::string> cases[] = {
      {"version not 3", "17000020676172626167650000"},
      {"length below 20",
       "03000013"
       "002f1031"
       "01"
       "07"
       "0000"
       "00000000"
       "0000"
       "00"},
      {"table payload length past the frame",
       "03000014"
       "0a1f0831"
       "41"
       "03"
       "0000"
       "00000000"
       "0000"
       "0004"},
  };
  for (const auto& [what, bytes] : cases) {
    Result r = feed(hex(kReply + bytes), 7);
    EXPECT_TRUE(r.broken) << what;
    EXPECT_EQ(1u, r.packets.size()) << what;  // the good packet before it still counts
  }
}

TEST(TpktReader, ResetDropsAPartialPacket) {
  TpktReader reader;
  const Bytes bytes = hex(kReply);
  ZebPacket* p = nullptr;
  bool broken = false;
  EXPECT_EQ(10u, reader.consume(bytes.data(), 10, p, broken));
  EXPECT_TRUE(reader.inPacket());
  reader.reset();
  EXPECT_FALSE(reader.inPacket());
  const long live = ZebPacket::liveBlocks();
  EXPECT_EQ(bytes.size(), reader.consume(bytes.data(), bytes.size(), p, broken));
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(live + 1, ZebPacket::liveBlocks());
  ZebPacket::release(p);
}

}  // namespace
