// The datagrams of the simulated devices, byte for byte: scan request and answers,
// set-address, command and request-by-MAC datagrams, and the DHCP messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/zebsim/Base64.h"
#include "tools/zebsim/DhcpMessages.h"
#include "tools/zebsim/MacMessages.h"
#include "tools/zebsim/Md5.h"
#include "tools/zebsim/ScanMessages.h"
#include "tools/zebsim/SnapshotJpeg.h"

#include "tests/zebsim/HexBytes.h"

using namespace zebsim;

namespace {

using zebsim::test::bytes;

// A device for the encoding tests. Name and GUI type contain &, < and > so that the XML answer has
// to escape them, and the ports and flags not set here show the defaults of Device in the expected
// text.
Device camera() {
  Device d;
  d.name = "Gate & Door";
  d.friendlyName = "NVX Dome";
  d.typeGui = "Dome <2>";
  d.serialHigh = 0x21000107;
  d.serialLow = 0x06500123;
  d.mac = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03};
  d.ip = 0xC0A80014;  // 192.168.0.20
  d.mask = 0xFFFFFF00;
  d.gateway = 0xC0A80001;
  d.httpPort = 8080;
  d.lines = 1;
  return d;
}

}  // namespace

// The length must be exactly 12: one byte missing or one too many is refused. ff00 is read as two
// single bytes and 06de as the port 1758.
TEST(ScanMessages, RequestIsTwelveBytesWithMagic) {
  auto req = decodeScanRequest(bytes("9939a427 deadbeef ff00 06de"));
  ASSERT_TRUE(req);
  EXPECT_EQ(req->requestId, 0xDEADBEEFu);
  EXPECT_EQ(req->param1, 255);
  EXPECT_EQ(req->param2, 0);
  EXPECT_EQ(req->replyPort, 1758);
  EXPECT_FALSE(decodeScanRequest(bytes("9939a427 deadbeef ff00")));          // short
  EXPECT_FALSE(decodeScanRequest(bytes("9939a428 deadbeef ff00 06de")));     // magic
  EXPECT_FALSE(decodeScanRequest(bytes("9939a427 deadbeef ff00 06de 00")));  // long
}

TEST(ScanMessages, BinaryAnswerLayout) {
  // The fields add up to 32 bytes. 0x21 is the top byte of serialHigh, and the last byte is 00
  // although bits 15-8 of 0x21000107 are 01, because the upper four bits of 0x21 are not all set.
  Device d = camera();
  EXPECT_EQ(encodeBinaryAnswer(d, 0x01020304),
            bytes("9939a427 01020304 020000010203 03 21 c0a80014 ffffff00 c0a80001 000000 00"));
  // A type number with all upper four bits set carries bits 15-8 of the serial as subtype.
  d.serialHigh = 0xF21A0500;
  auto answer = encodeBinaryAnswer(d, 0);
  ASSERT_EQ(answer.size(), 32u);
  // Byte 15 follows magic (4), request id (4), MAC (6) and the 03. From 0xF21A0500 the top byte F2
  // lands here, and bits 15-8, 05, go into the last byte.
  EXPECT_EQ(answer[15], 0xF2);
  EXPECT_EQ(answer[31], 0x05);
}

// Comparing the whole text pins the order of the elements as well as their values.
TEST(ScanMessages, XmlAnswerListsTheFieldsInOrderAndEscapesText) {
  std::string x = buildXmlAnswer(camera());
  EXPECT_EQ(
      x,
      "<?xml version=\"1.0\"?><root xmlns=\"OEMExtXX:device-1-0\"><device>"
      "<deviceType>OEMExtXX:device:deviceID33</deviceType><friendlyName>NVX Dome</friendlyName>"
      "<serialNumber>21000107:06500123</serialNumber><physAddress>02-00-00-01-02-03</physAddress>"
      "<unitIPAddress>192.168.0.20</unitIPAddress><unitSubnetMask>255.255.255.0</unitSubnetMask>"
      "<unitGatewayIp>192.168.0.1</unitGatewayIp><ZEBPort>1756</ZEBPort><HTTPPort>8080</HTTPPort>"
      "<HTTPSPort>443</HTTPSPort><unitName>Gate &amp; Door</unitName>"
      "<deviceTypeGUI>Dome "
      "&lt;2&gt;</deviceTypeGUI><Lines>1</Lines><dhcp>0</dhcp></device></root>");
}

// A full datagram has 24 bytes: MAC, two zero bytes and four 32-bit fields. Without the last field
// it is refused, even though the address, mask and gateway are all present.
TEST(MacMessages, SetAddressDatagram) {
  auto s = decodeSetAddress(bytes("020000010203 0000 c0a80014 ffffff00 c0a80001 00000000"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->mac, (Mac{2, 0, 0, 1, 2, 3}));
  EXPECT_EQ(s->ip, 0xC0A80014u);
  EXPECT_EQ(s->mask, 0xFFFFFF00u);
  EXPECT_EQ(s->gateway, 0xC0A80001u);
  EXPECT_FALSE(decodeSetAddress(bytes("020000010203 0000 c0a80014 ffffff00 c0a80001")));
}

// A 10-byte head (MAC, two zero bytes, command, length) comes before the payload, and the length
// must equal the number of bytes that follow, neither more nor less.
TEST(MacMessages, CommandDatagramLengthMustMatch) {
  struct Case {
    const char* hex;
    bool ok;
    uint16_t command;
    size_t payload;
  } cases[] = {
      {"020000010203 0000 0000 0004 0000000a", true, 0, 4},   // blink LED
      {"020000010203 0000 0001 0004 00000001", true, 1, 4},   // DHCP
      {"020000010203 0000 0000 0000", true, 0, 0},            // empty payload
      {"020000010203 0000 0000 0005 0000000a", false, 0, 0},  // length beyond the datagram
      {"020000010203 0000 0000 0002 0000000a", false, 0, 0},  // trailing bytes
      {"020000010203 0000 00", false, 0, 0},                  // truncated head
  };
  for (const auto& c : cases) {
    auto cmd = decodeCommand(bytes(c.hex));
    ASSERT_EQ(bool(cmd), c.ok) << c.hex;
    // Refused cases have nothing to read, so they end here before the optional is used.
    if (!cmd) continue;
    EXPECT_EQ(cmd->command, c.command) << c.hex;
    EXPECT_EQ(cmd->payload.size(), c.payload) << c.hex;
  }
}

TEST(MacMessages, RequestByMacCarriesPrefixAndBody) {
  // Snapshot request: counter 1, reply port 0x1234, body 01 00 00 00.
  auto datagram = bytes(
      "099e0c30 00 01 0000 00000000 0001 001e"
      "4ba5c355 00000001 0000 1234 00000001 0000000e 020000010203 01000000");
  auto m = decodeMacRequest(datagram);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->frame.header.command, kCmdSnapshot);
  EXPECT_EQ(m->frame.header.sequence, 1);
  EXPECT_EQ(m->frame.header.num, 1);
  // 0x001e = 30, the 26 bytes from the magic to the MAC plus the body of 4. The body is what
  // remains after those 26.
  EXPECT_EQ(m->frame.header.payloadLength, 30);
  EXPECT_EQ(m->counter, 1u);
  EXPECT_EQ(m->replyPort, 0x1234);
  EXPECT_EQ(m->mac, (Mac{2, 0, 0, 1, 2, 3}));
  EXPECT_EQ(m->body, bytes("01000000"));

  auto wrongMagic = datagram;
  // Byte 16 is the first after the header, where the magic 4ba5c355 begins.
  wrongMagic[16] = 0x4C;
  EXPECT_FALSE(decodeMacRequest(wrongMagic));
  auto reply = datagram;
  reply[4] = kReply;  // only requests are taken
  EXPECT_FALSE(decodeMacRequest(reply));
  // 16 + 25 bytes cut the last byte off the MAC, so the datagram is one byte too short even for an
  // empty body.
  EXPECT_FALSE(decodeMacRequest(std::span(datagram).subspan(0, 16 + 25)));
}

TEST(MacMessages, SnapshotReplyIsTwelveBytesThenARealJpeg) {
  auto jpeg = snapshotJpeg();
  ASSERT_GT(jpeg.size(), 100u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);  // start of image
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);  // end of image
  auto p = snapshotPayload(160, 120, 7, jpeg);
  // Must hold before the comparisons below, which read 12 bytes and then as many as the JPEG has.
  ASSERT_EQ(p.size(), 12 + jpeg.size());
  uint32_t n = uint32_t(jpeg.size());
  // All fields are big-endian: width 0x00A0 = 160, height 0x0078 = 120, the JPEG size in four
  // bytes and the frame number in four.
  std::vector<uint8_t> head = {0x00,
                               0xA0,
                               0x00,
                               0x78,  // 160 x 120
                               uint8_t(n >> 24),
                               uint8_t(n >> 16),
                               uint8_t(n >> 8),
                               uint8_t(n),
                               0,
                               0,
                               0,
                               7};  // frame number
  EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 12), head);
  EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), p.begin() + 12));
}

// The last message has 80 characters, more than one 64-byte block, so its digest is right only if
// the state is carried from one block to the next.
TEST(Md5, KnownDigests) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(
      md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
      "57edf4a22be3c955ac49da2e2107b67a");
}

// Four characters give three bytes, less one for each "=": 8 characters with one "=" give the 5
// bytes of "mavu:". Malformed text yields no value instead of a partial result.
TEST(Base64, DecodesTheTunnelCredentials) {
  EXPECT_EQ(base64Decode("bWF2dTo="), "mavu:");
  EXPECT_EQ(base64Decode("Y22se6veQeRyG4CwrR=="), "cookie:secret");
  EXPECT_EQ(base64Decode(""), "");
  EXPECT_FALSE(base64Decode("bWF2dTo"));   // not a multiple of four
  EXPECT_FALSE(base64Decode("bW=2dTo="));  // padding inside
  EXPECT_FALSE(base64Decode("bWF2d*o="));  // outside the alphabet
}

TEST(DhcpMessages, DiscoverCarriesTheDeviceMacAndBroadcastFlag) {
  Mac mac{2, 0x4c, 0x56, 0, 0, 1};
  // The message type is a parameter; here it is a request, which appears as value 3 in the option
  // checked below.
  auto m = encodeDhcpRequest(kDhcpRequest, 0x01020304, mac, "cam", 0x0A4DC801, 0x0A4D00FE);
  ASSERT_GE(m.size(), 300u);
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(std::vector<uint8_t>(m.begin() + 4, m.begin() + 8), bytes("01020304"));
  // The top bit of the flags field asks the server to answer by broadcast, which a client without
  // a configured address can receive.
  EXPECT_EQ(m[10], 0x80);  // broadcast flag
  EXPECT_TRUE(std::equal(mac.begin(), mac.end(), m.begin() + 28));
  // The fixed part of a DHCP message ends at byte 236. The magic cookie 63825363 follows, then the
  // first option: 53 (0x35), length 1, value 3.
  EXPECT_EQ(std::vector<uint8_t>(m.begin() + 236, m.begin() + 243), bytes("63825363 350103"));

  // A server's answer to it, as the same layout with op 2 and the options the device reads.
  auto ack = m;
  ack[0] = 2;
  ack[16] = 10;
  ack[17] = 77;
  ack[18] = 200;
  ack[19] = 1;
  // Keeps the 236 fixed bytes and the cookie and drops the options of the request, so that the
  // server's options start right after the cookie.
  ack.resize(240);
  // Message type 5 (ack), server identifier (0x36), subnet mask (0x01), router (0x03) and the end
  // mark ff.
  auto opts = bytes("350105 3604 0a4d00fe 0104 ffff0000 0304 0a4d00fe ff");
  ack.insert(ack.end(), opts.begin(), opts.end());
  auto r = decodeDhcpReply(ack);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, kDhcpAck);
  EXPECT_EQ(r->xid, 0x01020304u);
  EXPECT_EQ(r->chaddr, mac);
  EXPECT_EQ(r->yiaddr, 0x0A4DC801u);
  EXPECT_EQ(r->serverId, 0x0A4D00FEu);
  EXPECT_EQ(r->mask, 0xFFFF0000u);
  EXPECT_EQ(r->router, 0x0A4D00FEu);
  // An option running past the end is refused, as is a request (op 1).
  auto cut = ack;
  // Of the 22 option bytes 14 remain. They end inside the mask option, which announces four bytes
  // but has only three left.
  cut.resize(cut.size() - 8);
  cut.back() = 0x20;
  EXPECT_FALSE(decodeDhcpReply(cut));
  EXPECT_FALSE(decodeDhcpReply(m));
}
