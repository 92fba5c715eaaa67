// Suspend: entering state 2 closes active connections ("Suspend") after which the caller
// returns once the worker has ticked; leaving it reconnects connections with subscribers.
#include <memory>

#include "protocol/connection/Connection.h"
#include "RequestHelpers.h"
#include "RuntimeFixture.h"

namespace {

using namespace runtime_test;
using zebplus::System;
using zebplus::detail::Connection;
using zebplus::detail::LibraryLock;

// Counts reconnect requests in place of opening a link. The count is a plain int, so the test
// reads it under the library lock.
class CountingConnection : public Connection {
 public:
  using Connection::Connection;
  int reconnects = 0;
  void subscriptionsChanged() override { ++reconnects; }
};

class Suspend : public RuntimeTest {};

TEST_F(Suspend, ClosesConnectionsAndWaitsForATickThenReconnects) {
  // The runtime owns the connection through the unique_ptr, so this pointer is only borrowed.
  CountingConnection* c;
  Outcome events;
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    c = static_cast<CountingConnection*>(
        rt().addConnection(std::make_unique<CountingConnection>("zebp://10.8.8.8")));
    c->registerMessageCallback(&onOutcome, &events, nullptr, 0);
    c->setState(Connection::kRegistered);
  }
  EXPECT_EQ(1, System::getInfo(zebplus::InfoActiveConnections));
  std::atomic<bool> returned{false};
  std::thread suspender([&] {
    System::setSuspendState(2);
    returned = true;
  });
  // It has closed the connection and now waits for the tick.
  ASSERT_TRUE(eventually([&] { return System::getInfo(zebplus::InfoActiveTimers) == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(returned);
  tick();
  suspender.join();
  EXPECT_EQ(2, System::getSuspendState());
  EXPECT_EQ(0, System::getInfo(zebplus::InfoActiveConnections));
  EXPECT_EQ(1, events.count);
  EXPECT_EQ(0x00110020u, events.command);
  int before;
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    EXPECT_EQ(Connection::kIdle, c->state());
    before = c->reconnects;
  }
  System::setSuspendState(0);
  EXPECT_EQ(0, System::getSuspendState());
  std::lock_guard<LibraryLock> hold(rt().lock());
  // Comparing with the count taken while suspended leaves out calls made earlier, such as any
  // during registration: only leaving the suspended state may add one.
  EXPECT_EQ(before + 1, c->reconnects);
}

}  // namespace
