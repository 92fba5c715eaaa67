#pragma once
// Test support for the runtime: a fake monotonic clock installed before the runtime starts,
// and a probe timer that fires on every tick so a test can advance time by exactly one tick
// and know when that tick has finished.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/Clock.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/runtime/Runtime.h"
#include "protocol/runtime/System.h"

namespace runtime_test {

inline std::atomic<std::uint64_t> g_fakeNow{1'000'000};
inline std::uint64_t fakeClock() { return g_fakeNow.load(); }

// Polls `condition` for up to `ms` real milliseconds.
inline bool eventually(const std::function<bool()>& condition, int ms = 3000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

class RuntimeTest : public ::testing::Test {
 protected:
  static inline std::atomic<int> ticks{0};
  static void onProbe(void*, const zebplus::ZebHeader&, zebplus::ZebInputStream&) { ++ticks; }

  void SetUp() override {
    platform::clock::setSource(&fakeClock);
    zebplus::System::setTimer(1, 1, &onProbe, &ticks);  // fires on every tick
  }
  void TearDown() override { zebplus::System::unregisterCallback(&onProbe, &ticks); }

  // Moves the fake clock on by `ms` (more than the 500 ms tick period) and waits until the
  // worker has run the tick that follows. Timers set by the test are newer than the probe,
  // so they have fired by then.
  static void tick(int ms = 600) {
    int before = ticks.load();
    g_fakeNow += static_cast<std::uint64_t>(ms);
    ASSERT_TRUE(eventually([&] { return ticks.load() > before; })) << "no tick";
  }

  static zebplus::detail::Runtime& rt() { return zebplus::detail::Runtime::instance(); }
};

}  // namespace runtime_test
