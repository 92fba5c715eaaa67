/*
 * Reads a monotonic clock in milliseconds, through a replaceable source held in one atomic
 * pointer.
 */
#include "platform/Clock.h"

#include <atomic>
#include <ctime>

namespace platform::clock {
namespace {
std::atomic<Source> g_source{nullptr};
}

std::uint64_t systemMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::uint64_t nowMs() {
  // A single load serves both test and call, so a concurrent reset to nullptr cannot slip between
  // them.
  Source s = g_source.load(std::memory_order_acquire);
  return s ? s() : systemMs();
}

void setSource(Source source) { g_source.store(source, std::memory_order_release); }

}  // namespace platform::clock
