#pragma once
// The text form of a ZEB+ packet in a log: one header line with the four header words, the
// payload in hex (on the same line up to 4 bytes, else in rows of 16 with their characters),
// and the value table entry by entry when the packet carries one. Pure formatting; the
// `Logger` adds the time stamp and writes it. Login auth strings are masked.
//
//   send ff000c31.00010000.00000000.00000008: 01020304...
//
// Bounded by the view: nothing outside header, payload and table is read, whatever the
// header's length fields say.
#include <cstddef>
#include <string>

namespace zebplus::detail {

struct ZebPacket;

// The bytes of one packet as the log sees them.
struct PacketView {
  const unsigned char* header = nullptr;   // the 16 ZEB+ header bytes (after any TPKT prefix)
  const unsigned char* payload = nullptr;  // the payload as the packet holds it
  std::size_t payloadLength = 0;           // payload bytes actually present
  const unsigned char* table = nullptr;    // the value table behind the payload, if any
  std::size_t tableLength = 0;
};

// The view of a packet block: its header, its payload, and its value table, which is either
// behind the payload (received, or appended for sending) or still in the attached table stream.
PacketView packetViewOf(const ZebPacket& packet);

// Appends "<tag> <w0>.<w1>.<w2>.<w3>: <payload>[<table>]\n" to `out`.
void formatPacketDump(std::string& out, const char* tag, const PacketView& packet);

}  // namespace zebplus::detail
