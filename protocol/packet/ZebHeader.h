#pragma once
// The decoded 16-byte ZEB+ header, as handed to every callback and used to build replies.
//
// Wire order of the header (after the 4 TPKT bytes on TCP): command word (4), action and
// flags (1), sequence (1), client id (2), session id (4), num (2), payload length (2), all
// big-endian. Decoding reduces the action byte to its low nibble unless it is 0xFF (a
// packet the library made up to report a local failure), so the flags never show here.
// Plain value type; any thread.

namespace zebplus {

class ZebInputStream;
namespace detail {
struct ZebPacket;
}

class ZebHeader {
 public:
  // Action values (low nibble of the action byte), and the library's local-error marker.
  static constexpr unsigned char kRequest = 0;
  static constexpr unsigned char kReply = 1;
  static constexpr unsigned char kMessage = 2;
  static constexpr unsigned char kErrorReply = 3;
  static constexpr unsigned char kLocalError = 0xFF;

  ZebHeader() = default;
  ZebHeader(unsigned long command, int sequence) : command(command), sequence(sequence) {}
  ZebHeader(unsigned long command, unsigned char action, int sequence, unsigned short clientId,
            unsigned long sessionId, unsigned short num)
      : command(command),
        action(action),
        sequence(sequence),
        clientId(clientId),
        num(num),
        sessionId(sessionId) {}
  // Reads the 16 header bytes in wire order; the payload-length field is read and dropped.
  // Throws BadParameter (stream unchanged) when fewer than 16 bytes remain.
  explicit ZebHeader(ZebInputStream& in);

  // Decodes the header of a packet, with errorCode by the callback rule and source taken
  // from the packet. For the runtime's callback delivery.
  static ZebHeader fromPacket(const detail::ZebPacket& packet);

  // The action byte as decoded: the low nibble, or 0xFF kept whole.
  static unsigned char decodeAction(unsigned char wireByte) {
    return wireByte == kLocalError ? kLocalError : static_cast<unsigned char>(wireByte & 0x0F);
  }

  unsigned long command = 0;
  unsigned char action = 0;
  int sequence = 0;
  unsigned short clientId = 0;
  unsigned short num = 0;
  unsigned long sessionId = 0;
  int errorCode = 0;             // 0 when the packet reports no error
  const char* source = nullptr;  // URL text of the connection it came from; not owned
};

}  // namespace zebplus
