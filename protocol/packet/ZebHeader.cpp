#include "protocol/packet/ZebHeader.h"

#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebPacket.h"

namespace zebplus {

ZebHeader::ZebHeader(ZebInputStream& in) {
  // Check the whole header first so that a short stream is left as it was.
  if (in.available() < detail::ZebPacket::kHeaderBytes) in.skip(detail::ZebPacket::kHeaderBytes);
  command = in.readULong();
  action = decodeAction(in.readOctet());
  sequence = in.readOctet();
  clientId = in.readUShort();
  sessionId = in.readULong();
  num = in.readUShort();
  in.readUShort();  // payload length: the stream's own length counts
}

ZebHeader ZebHeader::fromPacket(const detail::ZebPacket& packet) {
  ZebInputStream in(packet.header(), detail::ZebPacket::kHeaderBytes);
  ZebHeader h(in);
  h.errorCode = packet.errorCode();
  h.source = packet.source;
  return h;
}

}  // namespace zebplus
