#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Event, AutoResetRemembersOneSignal) {
  platform::Event e;
  e.set();
  e.set();
  EXPECT_TRUE(e.waitFor(0));    // the signal was kept for the late waiter
  EXPECT_FALSE(e.waitFor(20));  // and consumed: two sets are one signal
  e.set();
  e.reset();
  EXPECT_FALSE(e.waitFor(0));
}

TEST(Event, WakesAWaiterOnAnotherThread) {
  platform::Event e;
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    e.wait();
    woke = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke);
  e.set();
  waiter.join();
  EXPECT_TRUE(woke);
}

TEST(EventPool, ReusesReleasedEventsReset) {
  platform::EventPool pool;
  platform::Event* a = pool.acquire();
  platform::Event* b = pool.acquire();
  EXPECT_NE(a, b);
  a->set();
  pool.release(a);
  platform::Event* c = pool.acquire();
  EXPECT_EQ(a, c);
  EXPECT_FALSE(c->waitFor(0));  // handed out without the old signal
  EXPECT_EQ(2u, pool.created());
  pool.release(b);
  pool.release(c);
}

}  // namespace
