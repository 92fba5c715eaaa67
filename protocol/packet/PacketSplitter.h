#pragma once
// Turns a finished payload stream into the packet(s) that go on the wire: fills the wire
// bytes, appends the value table (flag 0x40) and splits payloads above 0xFFE0 bytes into
// fragments (flag 0x80 on all but the last). Used by the connection code when it sends and
// by the server side when it answers; the packet layer keeps the byte layout in one place.
#include "protocol/packet/ZebPacket.h"

namespace zebplus {

class ZebHeader;
class ZebOutputStream;

namespace detail {

struct PacketSplitter {
  // Takes the block out of `payload` (which is left empty) and returns the first packet;
  // further fragments follow through `next`. Header bytes come from `header` as in
  // ZebOutputStream::getZebPacket (client id zero, filled in at the socket).
  // A payload with value table must stay below 0xFFE0 bytes including the table, else
  // BadParameter is thrown and the stream is left untouched. Only the first fragment is
  // the caller's to give a time-out; the rest must not time out on their own.
  static ZebPacket* build(ZebOutputStream& payload, const ZebHeader& header);

  // Number of packets in a chain built above.
  static int count(const ZebPacket* first);
};

}  // namespace detail
}  // namespace zebplus
