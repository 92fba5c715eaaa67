// unregisterCallback: waits for a callback of the context running on another thread, does
// not wait when called from inside it, and afterwards nothing of the context runs.
#include "RuntimeFixture.h"

namespace {

using namespace runtime_test;
using zebplus::System;
using zebplus::ZebHeader;
using zebplus::ZebInputStream;

struct Blocker {
  std::atomic<int> calls{0};
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
};

void onBlocking(void* ctx, const ZebHeader&, ZebInputStream&) {
  auto* b = static_cast<Blocker*>(ctx);
  ++b->calls;
  b->entered = true;
  while (!b->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class Unregister : public RuntimeTest {};

TEST_F(Unregister, WaitsForTheRunningCallbackThenNothingRuns) {
  Blocker b;
  System::setTimer(1, 1, &onBlocking, &b);
  g_fakeNow += 600;
  ASSERT_TRUE(eventually([&] { return b.entered.load(); }));

  std::atomic<bool> returned{false};
  std::thread other([&] {
    System::unregisterCallback(&onBlocking, &b);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(returned) << "returned while the callback still ran";
  b.release = true;
  other.join();
  EXPECT_TRUE(returned);
  tick();
  tick();
  EXPECT_EQ(1, b.calls);  // the repeating timer is gone
}

struct SelfRemover {
  std::atomic<int> calls{0};
  std::atomic<bool> returned{false};
};

void onSelfRemoving(void* ctx, const ZebHeader&, ZebInputStream&) {
  auto* s = static_cast<SelfRemover*>(ctx);
  ++s->calls;
  System::unregisterCallback(&onSelfRemoving, ctx);  // must not wait for itself
  s->returned = true;
}

TEST_F(Unregister, FromInsideTheCallbackDoesNotWait) {
  SelfRemover s;
  System::setTimer(1, 1, &onSelfRemoving, &s);
  tick();  // would never finish if the callback waited for itself
  EXPECT_TRUE(s.returned);
  tick();
  EXPECT_EQ(1, s.calls);
}

}  // namespace
