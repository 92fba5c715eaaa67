// Round trips of every writer through the matching reader, bounds checks, growth and copies.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <functional>
#include <string>

#include "protocol/packet/Exception.h"
#include "protocol/packet/PacketSplitter.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebOutputStream.h"
#include "tests/packet/PacketTestSupport.h"

using namespace zebplus;
using detail::PacketSplitter;
using detail::StreamAccess;
using detail::ZebPacket;

namespace {

// The stream as a receiver would see it after the packet crossed the wire.
void sendAndReceive(ZebOutputStream& out, ZebInputStream& in) {
  ZebPacket* p = PacketSplitter::build(out, ZebHeader(0x00AA0031, 1));
  // A single packet is required because the frame below is adopted without a joiner. The assertion
  // returns from this helper only, not from the calling test.
  ASSERT_EQ(p->next, nullptr);
  // The bytes are copied out first, since wire() points into the block that is released next.
  packettest::Bytes frame(p->wire(), p->wire() + p->tpktLength());
  ZebPacket::release(p);
  packettest::adopt(in, frame);
}

// Expects a numeric address, because inet_pton resolves no names. The result is in network byte
// order and the port stays 0.
sockaddr_in v4(const char* text) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, text, &a.sin_addr);
  return a;
}

sockaddr_in6 v6(const char* text) {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  inet_pton(AF_INET6, text, &a.sin6_addr);
  return a;
}

}  // namespace

// The payload carries no type marks, so the reads below must follow the writes exactly in order
// and kind.
TEST(Streams, EveryWriterRoundTrips) {
  ZebOutputStream out;
  out.writeOctet(0xAB);
  out.writeUShort(0xBEEF);
  out.writeULong(0xDEADBEEFul);
  out.writeInt(-2);
  out.writeULong(0x01020304);  // read back unconverted
  out.writeString("name");
  // A null string is written as an empty one, so the reader cannot tell the two apart.
  out.writeString(nullptr);
  out.writeWString(L"Ü\U0001F600");  // one unit, then a surrogate pair
  const unsigned short units[] = {0x41, 0xD83D, 0};
  out.writeWString(units);
  out.writeWString("\xE9t\xE9");  // bytes widened as Latin-1
  const unsigned char raw[3] = {1, 2, 3};
  out.write(raw, 3);
  // The reserved space lies inside the block and has to be filled before the next write, which may
  // move the block.
  std::memcpy(out.reserve(2), "zz", 2);
  // While the packet has no value table, an IPv4 address goes into the payload as four raw bytes,
  // whether it was given as text or as a sockaddr.
  out.writeHostId("192.168.1.20");
  const sockaddr_in a4 = v4("172.16.0.9");
  out.writeHostId(reinterpret_cast<const sockaddr*>(&a4));
  out.writeHostId(static_cast<const char*>(nullptr));

  ZebInputStream in;
  sendAndReceive(out, in);
  EXPECT_EQ(in.readOctet(), 0xAB);
  EXPECT_EQ(in.readUShort(), 0xBEEF);
  EXPECT_EQ(in.readULong(), 0xDEADBEEFul);
  EXPECT_EQ(in.readInt(), -2);
  // The four bytes stay in wire order in memory. Comparing with htonl keeps the test valid on both
  // byte orders.
  EXPECT_EQ(in.readULongN(), static_cast<unsigned long>(htonl(0x01020304)));
  char s[16];
  EXPECT_STREQ(in.readString(s, sizeof s), "name");
  EXPECT_STREQ(in.readString(s, sizeof s), "");
  wchar_t w[8];
  // The count covers the terminating zero and is in elements of the target: two wchar_t and the
  // zero make 3, although the wire holds four 16-bit units.
  EXPECT_EQ(in.readWString(w, 8), 3);
  EXPECT_EQ(std::wstring(w), std::wstring(L"Ü\U0001F600"));
  unsigned short u[8];
  EXPECT_EQ(in.readWString(u, 8), 3);
  EXPECT_EQ(u[1], 0xD83D);  // unpaired surrogate kept as is
  EXPECT_EQ(in.readWString(u, 8), 4);
  EXPECT_EQ(u[0], 0xE9);
  unsigned char back[3];
  in.read(back, 3);
  EXPECT_EQ(std::memcmp(back, raw, 3), 0);
  // skip returns a pointer to the bytes it steps over, so they can be used without a copy.
  EXPECT_EQ(std::memcmp(in.skip(2), "zz", 2), 0);
  EXPECT_STREQ(in.readHostId(s, sizeof s), "192.168.1.20");
  sockaddr_in6 storage{};
  // The result is the address length in bytes, 4 for IPv4. The sockaddr_in6 is only storage large
  // enough for either family.
  EXPECT_EQ(in.readHostId(reinterpret_cast<sockaddr*>(&storage), sizeof storage), 4);
  const auto* got4 = reinterpret_cast<const sockaddr_in*>(&storage);
  EXPECT_EQ(got4->sin_family, AF_INET);
  EXPECT_EQ(got4->sin_addr.s_addr, a4.sin_addr.s_addr);
  // A null host id comes back as a null pointer, not as an empty string.
  EXPECT_EQ(in.readHostId(s, sizeof s), nullptr);
  EXPECT_EQ(in.available(), 0);
}

TEST(Streams, HostIdsThroughTheValueTableRoundTrip) {
  const sockaddr_in a4 = v4("10.1.2.3");
  const sockaddr_in6 a6 = v6("fe80::1:2");
  ZebOutputStream out;
  // A name does not fit the four payload bytes, so it starts the value table and the payload holds
  // an offset. From then on the packet's flag makes every host id an offset, which is why later
  // IPv4 addresses need entries too.
  out.writeHostId("camera-7.local");
  out.writeHostId(reinterpret_cast<const sockaddr*>(&a6));
  out.writeHostId(reinterpret_cast<const sockaddr*>(&a4));  // table exists: type-0 entry
  out.writeHostId("10.9.8.7");                              // table exists: name entry
  out.writeHostId("[2001:db8::5]");
  out.writeULong(0x55AA55AA);

  ZebInputStream in;
  sendAndReceive(out, in);
  ZebInputStream again(in);  // deep copy reads the same table
  char s[64];
  EXPECT_STREQ(in.readHostId(s, sizeof s), "camera-7.local");
  EXPECT_STREQ(in.readHostId(s, sizeof s), "fe80::1:2");
  EXPECT_STREQ(in.readHostId(s, sizeof s), "10.1.2.3");
  EXPECT_STREQ(in.readHostId(s, sizeof s), "10.9.8.7");
  // Five characters and the zero fill the 6 bytes. The brackets show that the text is stored as
  // written, and cutting it does not disturb the position of the next read.
  EXPECT_STREQ(in.readHostId(s, 6), "[2001");  // cut to the buffer
  EXPECT_EQ(in.readULong(), 0x55AA55AAul);

  sockaddr_in6 sa{};
  auto* any = reinterpret_cast<sockaddr*>(&sa);
  EXPECT_THROW(again.readHostId(any, sizeof sa), BadParameterException*);  // a real name
  EXPECT_EQ(again.pos(), 0);
  // The failed read consumed nothing, so its four bytes are stepped over by hand.
  again.skip(4);
  EXPECT_EQ(again.readHostId(any, sizeof sa), 16);
  EXPECT_EQ(sa.sin6_family, AF_INET6);
  EXPECT_EQ(std::memcmp(&sa.sin6_addr, &a6.sin6_addr, 16), 0);
  EXPECT_EQ(again.readHostId(any, sizeof sa), 4);
  EXPECT_EQ(reinterpret_cast<sockaddr_in*>(&sa)->sin_addr.s_addr, a4.sin_addr.s_addr);
  // The 8 characters and a zero take 9 bytes, padded to 12. The family in the result, not the
  // returned number, tells which kind of address was stored.
  EXPECT_EQ(again.readHostId(any, sizeof sa), 12);  // numeric name: data length of its entry
  EXPECT_EQ(reinterpret_cast<sockaddr_in*>(&sa)->sin_addr.s_addr, v4("10.9.8.7").sin_addr.s_addr);
  // This 16 is the padded length of 13 characters and a zero, not the size of an IPv6 address. The
  // brackets are removed before the text is converted.
  EXPECT_EQ(again.readHostId(any, sizeof sa), 16);
  const sockaddr_in6 bracketed = v6("2001:db8::5");
  EXPECT_EQ(std::memcmp(&sa.sin6_addr, &bracketed.sin6_addr, 16), 0);
  // The bytes left are 0x55AA55AA, which is no valid offset, yet the result is -1 and not an
  // exception: the buffer size is checked before the id is looked up.
  EXPECT_EQ(again.readHostId(any, 16), -1);  // too small: consumed, nothing written
  EXPECT_EQ(again.available(), 0);
}

TEST(Streams, ReadsPastTheEndThrowAndKeepThePosition) {
  const unsigned char three[3] = {1, 2, 3};
  char s[8];
  wchar_t w[8];
  sockaddr_in6 sa{};
  // With two bytes left each of these must fail: they need at least four, except skip(-1), which
  // would move backwards.
  const std::function<void(ZebInputStream&)> readers[] = {
      [](ZebInputStream& in) { in.readULong(); },
      [](ZebInputStream& in) { in.readInt(); },
      [](ZebInputStream& in) { in.readULongN(); },
      [&](ZebInputStream& in) { in.readHostId(s, sizeof s); },
      [&](ZebInputStream& in) { in.readHostId(reinterpret_cast<sockaddr*>(&sa), sizeof sa); },
      [](ZebInputStream& in) {
        unsigned char b[4];
        in.read(b, 4);
      },
      [](ZebInputStream& in) { in.skip(4); },
      [](ZebInputStream& in) { in.skip(-1); },
      [](ZebInputStream& in) { ZebHeader h(in); },
  };
  for (const auto& reader : readers) {
    ZebInputStream in(three, 3);
    // One byte is consumed first, so a position reset to the start would show up as 3 available
    // bytes instead of 2.
    in.readOctet();
    EXPECT_THROW(reader(in), BadParameterException*);
    EXPECT_EQ(in.available(), 2);
    EXPECT_EQ(in.readUShort(), 0x0203);
    EXPECT_THROW(in.readOctet(), BadParameterException*);
    EXPECT_THROW(in.readUShort(), BadParameterException*);
  }
  // A wide string without its zero unit consumes the units it read, then throws.
  const unsigned char open[] = {0, 'a', 0, 'b', 0};
  ZebInputStream in(open, sizeof open);
  EXPECT_THROW(in.readWString(w, 8), BadParameterException*);
  // Two units used four of the five bytes, and the last byte is only half a unit.
  EXPECT_EQ(in.available(), 1);
  // A string without terminator runs to the end and no further.
  const char noZero[] = {'x', 'y'};
  ZebInputStream str(noZero, 2);
  EXPECT_STREQ(str.readString(s, sizeof s), "xy");
  EXPECT_EQ(str.available(), 0);
}

TEST(Streams, OutputGrowsByTheLargerOfSumAndDouble) {
  ZebOutputStream out;
  EXPECT_EQ(out.getPacket()->allocated, 128);
  // An empty table exists before the block grows, so both moves below have to carry it along.
  out.enforceValueTable();
  // The 129th byte no longer fits into 128. The sum is 128 + 1 = 129 and the double is 256, so the
  // block grows to 256.
  for (int i = 0; i < 129; ++i) out.writeOctet(static_cast<unsigned char>(i));
  EXPECT_EQ(out.getPacket()->allocated, 256);
  out.write(std::string(1000, 'x').data(), 1000);
  // Here the sum wins: 256 + 1000 = 1256 is more than twice 256. It starts from the capacity, not
  // from the 129 bytes in use.
  EXPECT_EQ(out.getPacket()->allocated, 1256);
  EXPECT_EQ(out.size(), 1129);
  EXPECT_EQ(out.getPayload()[128], 128);
  ASSERT_NE(out.getValueTable(), nullptr);  // the table moved with the block
  EXPECT_EQ(out.getValueTable()->size(), 8);

  ZebOutputStream sized("abc", 3);
  EXPECT_EQ(sized.size(), 3);
  // A null pointer is accepted with length 0, whereas a null pointer with a length is refused.
  ZebOutputStream empty(nullptr, 0);
  EXPECT_EQ(empty.getPacket()->allocated, 128);
}

TEST(Streams, CopiesKeepPayloadAndTable) {
  ZebOutputStream out;
  out.writeULong(7);
  out.writeHostId("cam");
  ZebOutputStream copy(out);
  out.writeHostId("other");  // the copy does not see later writes
  ASSERT_NE(copy.getValueTable(), nullptr);
  EXPECT_EQ(copy.size(), 8);
  // The table has 8 bytes of head, 4 of entry head and 4 for "cam" with its zero. The payload is 4
  // + 4 = 8.
  EXPECT_EQ(copy.getValueTable()->size(), 16);

  // Input to output: the unread bytes and the received table.
  ZebInputStream in;
  sendAndReceive(copy, in);
  in.readULong();
  // Only the unread offset is copied, but the table comes along whole. Offsets count from the
  // start of the table, so this one remains valid.
  ZebOutputStream forward(in);
  EXPECT_EQ(forward.size(), 4);
  ZebInputStream back;
  sendAndReceive(forward, back);
  char s[8];
  EXPECT_STREQ(back.readHostId(s, sizeof s), "cam");

  // Wide-string constructors.
  ZebOutputStream wide(L"ab");
  // The constructors write the terminating zero unit as well, and each unit goes out high byte
  // first.
  EXPECT_EQ(packettest::bytes(wide.getPayload(), wide.size()),
            (packettest::Bytes{0, 'a', 0, 'b', 0, 0}));
  const unsigned short units[] = {0x1234, 0};
  ZebOutputStream wide16(units);
  EXPECT_EQ(packettest::bytes(wide16.getPayload(), wide16.size()),
            (packettest::Bytes{0x12, 0x34, 0, 0}));

  // A stream over caller memory copies into a block of its own.
  unsigned char memory[] = {9, 8, 7};
  ZebInputStream wrapped(memory, 3);
  wrapped.readOctet();
  ZebInputStream owned(wrapped);
  // Changing the source after the copy shows that the new stream has its own bytes. It also took
  // over the read position, so it continues at 8.
  memory[1] = 0;
  EXPECT_EQ(owned.readUShort(), 0x0807);
  ZebOutputStream fromWrapped(wrapped);
  EXPECT_EQ(fromWrapped.size(), 2);
}

TEST(Streams, WriterRejectsWhatCannotBeEncoded) {
  ZebOutputStream out;
  sockaddr unix{};
  unix.sa_family = AF_UNIX;
  EXPECT_THROW(out.writeHostId(&unix), BadParameterException*);
  EXPECT_THROW(out.writeHostId(static_cast<const sockaddr*>(nullptr)), BadParameterException*);
  EXPECT_THROW(out.write("x", -1), BadParameterException*);
  EXPECT_THROW(out.write(nullptr, 3), BadParameterException*);
  EXPECT_THROW(ZebOutputStream(nullptr, 3), BadParameterException*);
  // The refused calls left no partial bytes behind, so the stream can still be used after the
  // exceptions.
  EXPECT_EQ(out.size(), 0);
  // Digits that are no address are a name, not a broadcast address.
  for (const char* name : {"1cam", "10.0.0.256", "10.0.0", "10.0.0.1.2", "10.0.0.1 "}) {
    ZebOutputStream o;
    o.writeHostId(name);
    // A table appears only for a host id stored as a name, so its presence shows that the text was
    // not taken for an address.
    EXPECT_NE(o.getValueTable(), nullptr) << name;
  }
}

TEST(Streams, ExtractLeavesAnEmptyUsableStream) {
  ZebOutputStream out;
  out.writeULong(1);
  ZebPacket* p = out.extractPacket();
  EXPECT_EQ(p->payloadLength, 4);
  EXPECT_EQ(out.size(), 0);
  // Until the next write there is no block at all, so getPacket can return null and its result has
  // to be tested.
  EXPECT_EQ(out.getPacket(), nullptr);
  out.writeUShort(2);
  EXPECT_EQ(out.size(), 2);
  ZebPacket::release(p);
}

TEST(Streams, HeaderReadsTheSixteenBytesInWireOrder) {
  const unsigned char h[] = {0xFF, 0x00, 0x0C, 0x31, 0x43, 0x11, 0x12, 0x34, 0xA1,
                             0xA2, 0xA3, 0xA4, 0x00, 0x05, 0x00, 0x09, 0xEE};
  ZebInputStream in(h, sizeof h);
  const ZebHeader header(in);
  EXPECT_EQ(header.command, 0xFF000C31ul);
  // 0x43 is flag 0x40 with action 3.
  EXPECT_EQ(header.action, 3);  // flags dropped
  EXPECT_EQ(header.sequence, 0x11);
  EXPECT_EQ(header.clientId, 0x1234);
  EXPECT_EQ(header.sessionId, 0xA1A2A3A4ul);
  EXPECT_EQ(header.num, 5);
  // The last two header bytes hold a length, here 9, and are not taken for an error code.
  EXPECT_EQ(header.errorCode, 0);
  EXPECT_EQ(in.available(), 1);

  const unsigned char local[16] = {0, 0, 0, 0, 0xFF};
  ZebInputStream l(local, 16);
  // 0xFF marks a locally made error and is kept whole, although it contains the bits that are
  // flags in other actions.
  EXPECT_EQ(ZebHeader(l).action, 0xFF);

  ZebOutputStream out;
  out.writeOctet(1);
  out.getZebPacket(header);
  const ZebHeader back = ZebHeader::fromPacket(*out.getPacket());
  EXPECT_EQ(back.command, header.command);
  EXPECT_EQ(back.action, 3);
  EXPECT_EQ(back.sequence, header.sequence);
  EXPECT_EQ(back.clientId, 0);  // filled in at the socket
  EXPECT_EQ(back.sessionId, header.sessionId);
  EXPECT_EQ(back.num, header.num);
  // Action 3 is an error, so fromPacket takes the code from the payload, the single octet 1.
  // Reading a header from a stream sees no payload and leaves the code at 0.
  EXPECT_EQ(back.errorCode, 1);
}

TEST(Streams, AllocBufferGivesAFreshReadableBlock) {
  ZebInputStream in;
  unsigned char* p = in.allocBuffer(6);
  std::memcpy(p, "\x00\x01\x00\x00\x00\x02", 6);
  EXPECT_EQ(in.readUShort(), 1);
  EXPECT_EQ(in.pos(), 2);
  EXPECT_EQ(in.readULong(), 2ul);
  char s[16];
  in.allocBuffer(4);  // cleared header: host ids are direct addresses
  // Another call replaces the block and reading starts again at its first byte, so each pointer is
  // good only until the next call.
  std::memcpy(in.allocBuffer(4), "\x7F\x00\x00\x01", 4);
  EXPECT_STREQ(in.readHostId(s, sizeof s), "127.0.0.1");
}
