#include "protocol/transport/TpktReader.h"

#include <cstring>

namespace zebplus::detail {

void TpktReader::reset() {
  ZebPacket::release(packet_);
  packet_ = nullptr;
  have_ = 0;
  total_ = 0;
}

std::size_t TpktReader::consume(const unsigned char* data, std::size_t length, ZebPacket*& packet,
                                bool& framingError) {
  packet = nullptr;
  framingError = false;
  std::size_t used = 0;
  if (have_ < 4) {
    const std::size_t take = length < 4 - have_ ? length : 4 - have_;
    std::memcpy(tpkt_ + have_, data, take);
    have_ += take;
    used += take;
    if (have_ < 4) return used;
    const int capacity = ZebPacket::framedCapacity(tpkt_);
    if (capacity < 0) {
      framingError = true;
      reset();
      return used;
    }
    total_ = static_cast<std::size_t>(capacity) + ZebPacket::kWireBytes;
    packet_ = ZebPacket::allocate(capacity);
    std::memcpy(packet_->wire(), tpkt_, 4);
  }
  const std::size_t want = total_ - have_;
  const std::size_t left = length - used;
  const std::size_t take = left < want ? left : want;
  std::memcpy(packet_->wire() + have_, data + used, take);
  have_ += take;
  used += take;
  if (have_ < total_) return used;

  ZebPacket* done = packet_;
  packet_ = nullptr;
  have_ = 0;
  total_ = 0;
  if (!done->finishReceive()) {
    ZebPacket::release(done);
    framingError = true;
    return used;
  }
  packet = done;
  return used;
}

}  // namespace zebplus::detail
