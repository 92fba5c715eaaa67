#include "protocol/runtime/UdpPortPool.h"

#include "platform/Socket.h"

namespace zebplus::detail {

int UdpPortPool::setBase(std::uint16_t base, std::uint16_t end) {
  if (base_ != 0) return -1;
  base_ = base;
  end_ = end;
  return 0;
}

std::uint16_t UdpPortPool::bind(int fd, int family) {
  if (base_ == 0) return 0;
  const unsigned end = end_ ? end_ : 0xFFFF;
  unsigned start = base_;
  if (last_ != 0 && last_ + 1u >= base_ && last_ + 1u < end) start = last_ + 1u;
  for (;;) {
    for (unsigned port = start; port < end; ++port) {
      if (platform::socket::bindAny(fd, family, static_cast<std::uint16_t>(port)) == 0) {
        last_ = static_cast<std::uint16_t>(port);
        return last_;
      }
    }
    if (start == base_) return 0;
    start = base_;
  }
}

}  // namespace zebplus::detail
