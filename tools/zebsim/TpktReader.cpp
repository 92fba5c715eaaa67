/*
 * Keeps received bytes in one buffer with a read offset and cuts one length-prefixed packet from
 * it per loop turn. feed() only appends; next() does the parsing, so it has to be called after
 * each feed until it returns nullopt. An unfinished fragment chain waits in partial_ between
 * calls, and once error_ is set no further frame comes out.
 */
#include "tools/zebsim/TpktReader.h"

namespace zebsim {

void TpktReader::feed(std::span<const uint8_t> bytes) {
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<ZebFrame> TpktReader::next() {
  while (!failed()) {
    size_t avail = buffer_.size() - start_;
    if (avail < 4) return std::nullopt;
    const uint8_t* p = buffer_.data() + start_;
    if (p[0] != 3) {
      error_ = "TPKT version is not 3";
      return std::nullopt;
    }
    // Big-endian, and it counts the prefix itself: 01 2C means 300 bytes, of which 296 go to
    // decodeFrame. The minimum of 20 is the 4-byte prefix plus the 16-byte header.
    size_t len = size_t(p[2]) << 8 | p[3];
    if (len < 20) {
      error_ = "TPKT length below 20";
      return std::nullopt;
    }
    if (avail < len) return std::nullopt;
    lastRaw_.assign(p, p + len);
    auto frame = decodeFrame(std::span<const uint8_t>(p + 4, len - 4));
    start_ += len;
    if (start_ == buffer_.size()) {
      buffer_.clear();
      start_ = 0;
    }
    if (!frame) {
      error_ = "payload length beyond the packet";
      return std::nullopt;
    }
    // An action byte of 0xFF has every bit set, so its top bits are not taken as flags.
    bool more = frame->header.actionByte != 0xFF && (frame->header.actionByte & kFlagMoreFragments);
    if (more) {
      if (!partial_) {
        frame->header.actionByte &= uint8_t(~kFlagMoreFragments);
        partial_ = std::move(frame);
      } else {
        partial_->payload.insert(partial_->payload.end(), frame->payload.begin(),
                                 frame->payload.end());
      }
      if (partial_->payload.size() > kMaxJoined) error_ = "fragmented payload too large";
      continue;
    }
    if (partial_) {
      ZebFrame joined = std::move(*partial_);
      partial_.reset();
      if (joined.header.command != frame->header.command) {
        // A fragment chain broken by another command: drop the chain, keep the packet.
        return frame;
      }
      joined.payload.insert(joined.payload.end(), frame->payload.begin(), frame->payload.end());
      joined.valueTable = std::move(frame->valueTable);
      if (frame->header.actionByte & kFlagValueTable) joined.header.actionByte |= kFlagValueTable;
      return joined;
    }
    return frame;
  }
  return std::nullopt;
}

}  // namespace zebsim
