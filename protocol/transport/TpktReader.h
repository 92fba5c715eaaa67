#pragma once
// Cuts the TPKT-framed byte stream of a ZEB+ TCP connection into packets.
//
// Each packet starts with the 4 TPKT bytes (version 3, reserved, 16-bit total length L); the
// reader collects them, makes a packet with room for L - 20 payload-and-table bytes, copies
// the prefix into it and collects the remaining L - 4 bytes, however the receives split them.
// A complete packet gets its payload length set (from the header when it carries a value
// table, else L - 20) and is handed out. A prefix whose first byte is not 3, or whose length
// is below 20, and a header whose payload length overruns the frame, are framing errors: the
// stream cannot be followed any more and the connection must close.
//
// Used by the TCP transport on the worker thread (under the library lock) and by the fuzz
// target; not thread-safe by itself.
//
//   std::size_t used = reader.consume(bytes, n, packet, bad);   // until n bytes are used
#include <cstddef>

#include "protocol/packet/ZebPacket.h"

namespace zebplus::detail {

class TpktReader {
 public:
  TpktReader() = default;
  TpktReader(const TpktReader&) = delete;
  TpktReader& operator=(const TpktReader&) = delete;
  ~TpktReader() { reset(); }

  // Takes bytes up to the end of the next complete packet and returns how many it took.
  // `packet` receives a completed packet (owned by the caller) or null; `framingError` is set
  // when the stream is broken (the rest of the bytes then means nothing).
  std::size_t consume(const unsigned char* data, std::size_t length, ZebPacket*& packet,
                      bool& framingError);

  // Drops a partly received packet (the connection closed).
  void reset();
  // True while a packet is partly received.
  bool inPacket() const { return have_ > 0; }

 private:
  unsigned char tpkt_[4] = {};
  std::size_t have_ = 0;   // bytes of the current packet received, TPKT prefix included
  std::size_t total_ = 0;  // the current packet's TPKT length, once known
  ZebPacket* packet_ = nullptr;
};

}  // namespace zebplus::detail
