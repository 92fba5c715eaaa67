// Timers count down on ticks: time 1 waits for the next tick, repeating timers reload,
// time 0 cancels (and changes nothing for an unknown pair), a payload reaches the callback.
#include "protocol/packet/ZebOutputStream.h"
#include "RuntimeFixture.h"

namespace {

using namespace runtime_test;
using zebplus::System;
using zebplus::ZebHeader;
using zebplus::ZebInputStream;

struct Fired {
  std::atomic<int> count{0};
  unsigned long command = 0;
  int action = -1;
  long long payload = -1;
};

void onFired(void* ctx, const ZebHeader& h, ZebInputStream& in) {
  auto* f = static_cast<Fired*>(ctx);
  f->command = h.command;
  f->action = h.action;
  f->payload = in.available() >= 4 ? static_cast<long long>(in.readULong()) : -1;
  ++f->count;
}

int timers() { return System::getInfo(zebplus::InfoActiveTimers); }

class Timers : public RuntimeTest {};

TEST_F(Timers, TimeOneFiresAtTheNextTickNotAfterOneMillisecond) {
  Fired f;
  System::setTimer(1, 0, &onFired, &f);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // three port waits, no tick
  EXPECT_EQ(0, f.count);
  tick();
  EXPECT_EQ(1, f.count);
  EXPECT_EQ(0x00400020u, f.command);
  EXPECT_EQ(2, f.action);
  EXPECT_EQ(-1, f.payload);
  tick();
  EXPECT_EQ(1, f.count);   // one-shot: gone
  EXPECT_EQ(1, timers());  // the probe only
}

TEST_F(Timers, RepeatingTimerReloadsWithItsInterval) {
  Fired f;
  System::setTimer(1000, 1000, &onFired, &f);
  const int expected[] = {0, 1, 1, 2, 2, 3};  // 1000 counted down in 600 ms ticks
  for (int want : expected) {
    tick();
    EXPECT_EQ(want, f.count);
  }
  System::setTimer(0, 0, &onFired, &f);
}

TEST_F(Timers, CancelRemovesAndUnknownCancelChangesNothing) {
  Fired a, b;
  System::setTimer(1000, 0, &onFired, &a);
  EXPECT_EQ(2, timers());
  System::setTimer(0, 0, &onFired, &b);  // no timer for b
  EXPECT_EQ(2, timers());
  System::setTimer(0, 0, &onFired, &a);
  EXPECT_EQ(1, timers());
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(0, a.count);
}

TEST_F(Timers, RestartReusesTheTimerAndAPayloadMakesANewOne) {
  Fired f;
  System::setTimer(5000, 0, &onFired, &f);
  System::setTimer(1, 0, &onFired, &f);  // same pair: reused, now due at the next tick
  EXPECT_EQ(2, timers());
  zebplus::ZebOutputStream payload;
  payload.writeULong(0xCAFEBABE);
  System::setTimer(1, 0, &onFired, &f, payload);  // a payload always means a new timer
  EXPECT_EQ(0, payload.size());                   // taken out of the stream
  EXPECT_EQ(3, timers());
  tick();
  EXPECT_EQ(2, f.count);
  EXPECT_EQ(-1, f.payload);  // the older timer fires last, without payload
  EXPECT_EQ(1, timers());
}

TEST_F(Timers, PayloadIsHandedToEveryFiringOfARepeatingTimer) {
  Fired f;
  zebplus::ZebOutputStream payload;
  payload.writeULong(0x01020304);
  System::setTimer(1, 1, &onFired, &f, payload);
  tick();
  tick();
  EXPECT_EQ(2, f.count);
  EXPECT_EQ(0x01020304, f.payload);
  System::setTimer(0, 0, &onFired, &f);
}

}  // namespace
