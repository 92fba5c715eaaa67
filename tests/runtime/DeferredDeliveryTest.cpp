// With a notification handler installed, completed packets wait in a queue: the handler is
// told once per packet, and each dispatchCallback runs exactly one, oldest first, on the
// calling thread.
#include <mutex>
#include <vector>

#include "RuntimeFixture.h"

namespace {

using namespace runtime_test;
using zebplus::System;
using zebplus::ZebHeader;
using zebplus::ZebInputStream;

std::atomic<int> g_notified{0};
void onNotify(void* ctx) {
  EXPECT_EQ(&g_notified, ctx);
  ++g_notified;
}

std::mutex g_mutex;
std::vector<int> g_order;
std::vector<std::thread::id> g_threads;
void onTimer(void* ctx, const ZebHeader&, ZebInputStream&) {
  std::lock_guard lock(g_mutex);
  g_order.push_back(*static_cast<int*>(ctx));
  g_threads.push_back(std::this_thread::get_id());
}

TEST(DeferredDelivery, NothingRunsUntilDispatchAndEachCallRunsOne) {
  platform::clock::setSource(&fakeClock);
  System::registerCallbackNotificationHandler(&onNotify, &g_notified);
  static int first = 1, second = 2, dropped = 3;
  System::setTimer(1, 0, &onTimer, &first);
  System::setTimer(1, 0, &onTimer, &second);
  System::setTimer(1, 0, &onTimer, &dropped);
  g_fakeNow += 600;
  ASSERT_TRUE(eventually([] { return g_notified.load() == 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  {
    std::lock_guard lock(g_mutex);
    EXPECT_TRUE(g_order.empty());
  }
  System::unregisterCallback(&onTimer, &dropped);  // takes its queued packet out
  System::dispatchCallback();
  {
    std::lock_guard lock(g_mutex);
    ASSERT_EQ(1u, g_order.size());
    EXPECT_EQ(std::this_thread::get_id(), g_threads[0]);
  }
  System::dispatchCallback();
  System::dispatchCallback();  // nothing left
  std::lock_guard lock(g_mutex);
  // Newest timers fire first in a tick, so the queue holds them in that order.
  EXPECT_EQ((std::vector<int>{2, 1}), g_order);
  EXPECT_EQ(3, g_notified.load());
}

}  // namespace
