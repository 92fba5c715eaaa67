#include "source/src/localnet/MonotonicClock.h"

#include <mutex>

#include "platform/Clock.h"

namespace lanvo {

std::uint64_t monotonicMs() {
  // The platform clock is 64 bits wide and never wraps, so there is no wrap to count; the
  // lock keeps the reading serialized as callers expect of this clock.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  return platform::clock::nowMs();
}

}  // namespace lanvo
