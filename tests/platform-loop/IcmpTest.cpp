/*
 * Checks the ICMP echo helpers on plain byte arrays, without opening a socket: a built request
 * must have the right fields and checksum, and replies must be told from requests and from short
 * input.
 */
#include "platform/Icmp.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Icmp, EchoRequestLayoutAndChecksum) {
  unsigned char packet[8];
  platform::icmp::buildEchoRequest(packet);
  EXPECT_EQ(8, packet[0]);
  EXPECT_EQ(0, packet[1]);
  std::uint16_t id, seq;
  std::memcpy(&id, packet + 4, 2);
  std::memcpy(&seq, packet + 6, 2);
  EXPECT_EQ(static_cast<std::uint16_t>(getpid() & 0xFFFF), id);
  EXPECT_EQ(1, seq);
  EXPECT_EQ(0, platform::icmp::checksum(packet, 8));  // a correct checksum sums to zero
  const unsigned char odd[] = {0x01, 0x02, 0x03};
  // The odd last byte counts as the high half of a word: 0x0102 + 0x0300 = 0x0402, whose
  // complement is 0xFBFD.
  EXPECT_EQ(static_cast<std::uint16_t>(~(0x0102 + 0x0300)), platform::icmp::checksum(odd, 3));
}

TEST(Icmp, ReplyRecognisedBehindTheIpHeaderOfRawSockets) {
  unsigned char raw[28] = {0x45};  // IPv4, 20-byte header
  raw[20] = 0;                     // echo reply
  // The descriptors are never used; only the flag matters, as it decides whether an IP header is
  // skipped first.
  platform::icmp::Socket rawSocket{-1, true}, pingSocket{-1, false};
  EXPECT_TRUE(platform::icmp::isEchoReply(rawSocket, raw, sizeof raw));
  raw[20] = 8;
  EXPECT_FALSE(platform::icmp::isEchoReply(rawSocket, raw, sizeof raw));
  EXPECT_FALSE(platform::icmp::isEchoReply(rawSocket, raw, 20));  // header only
  unsigned char bare[8] = {0};
  EXPECT_TRUE(platform::icmp::isEchoReply(pingSocket, bare, sizeof bare));
  EXPECT_FALSE(platform::icmp::isEchoReply(pingSocket, bare, 4));
}

}  // namespace
