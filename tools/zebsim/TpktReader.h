#pragma once
// TpktReader: cuts a received TCP byte stream into ZEB+ frames (TPKT framing) and joins
// fragmented payloads (flag 0x80). One per connection, fed with whatever recv returned.
// A stream that breaks the framing (version byte not 3, length below 20) or a joined
// payload beyond the limit puts the reader into a failed state for good: the connection
// is then closed by its owner.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/zebsim/ZebFrame.h"

namespace zebsim {

class TpktReader {
 public:
  static constexpr size_t kMaxJoined = 4 * 1024 * 1024;

  // Appends received bytes.
  void feed(std::span<const uint8_t> bytes);
  // The next complete frame (fragments joined), or nullopt when more bytes are needed or
  // the stream has failed.
  std::optional<ZebFrame> next();
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // Raw bytes of the last packet returned by next() (TPKT prefix included), for logs.
  const std::vector<uint8_t>& lastRaw() const { return lastRaw_; }

 private:
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  std::optional<ZebFrame> partial_;
  std::vector<uint8_t> lastRaw_;
  std::string error_;
};

}  // namespace zebsim
