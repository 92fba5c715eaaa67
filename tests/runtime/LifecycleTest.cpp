// The UDP port range and terminate (which also ends a suspend caller's wait for a tick).
// Terminate is final for the process, so it comes last.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/Socket.h"
#include "protocol/connection/Connection.h"
#include "protocol/runtime/Runtime.h"
#include "RuntimeFixture.h"

namespace {

using namespace runtime_test;
using zebplus::System;
using zebplus::detail::LibraryLock;
using zebplus::detail::Runtime;

int udpSocket(unsigned short wanted, unsigned short& port) {
  return Runtime::instance().getUdpSocket(AF_INET, wanted, &port, false);
}

TEST(Lifecycle, UdpPortBaseHandsOutTheRangeInTurnAndWraps) {
  ASSERT_EQ(0, System::setUdpPortBase(5000, 5002));
  EXPECT_EQ(-1, System::setUdpPortBase(6000, 0));  // set once only
  unsigned short p1 = 0, p2 = 0, p3 = 0, p4 = 0;
  int s1 = udpSocket(0, p1);
  int s2 = udpSocket(0, p2);
  EXPECT_EQ(5000, p1);
  EXPECT_EQ(5001, p2);
  platform::socket::close(s1);
  int s3 = udpSocket(0, p3);  // 5002 is outside: back to the base, free again
  EXPECT_EQ(5000, p3);
  int s4 = udpSocket(0, p4);  // both ports taken: none, but still a socket
  EXPECT_EQ(0, p4);
  EXPECT_GE(s4, 0);
  platform::socket::close(s2);
  platform::socket::close(s3);
  platform::socket::close(s4);

  // A wanted port that is free wins over the range.
  int probe = platform::socket::open(AF_INET, SOCK_DGRAM);
  ASSERT_EQ(0, platform::socket::bindAny(probe, AF_INET, 0));
  auto freePort = static_cast<unsigned short>(platform::socket::localPort(probe));
  platform::socket::close(probe);
  unsigned short p5 = 0;
  int s5 = udpSocket(freePort, p5);
  EXPECT_EQ(freePort, p5);
  platform::socket::close(s5);
}

std::atomic<int> g_fired{0};
void onFired(void*, const zebplus::ZebHeader&, zebplus::ZebInputStream&) { ++g_fired; }

bool workerRunning() {
  Runtime& rt = Runtime::instance();
  std::lock_guard<LibraryLock> hold(rt.lock());
  return rt.workerRunning();
}

// The library's threads of this process, by their names ("zeb-worker", "zeb-resolver");
// a sanitizer's own threads do not count.
int libraryThreads() {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind("zeb-", 0) == 0) ++n;
  }
  return n;
}

// A connection whose name lookup has been done once.
class LookedUp : public zebplus::detail::Connection {
 public:
  using Connection::Connection;
  std::atomic<int> lookups{0};
  std::string hostToResolve() const override { return "localhost"; }
  void resolved(int, const sockaddr_storage&, socklen_t) override {
    setState(kIdle);
    ++lookups;
  }
};

TEST(Lifecycle, TerminateEndsTheWorkerAndTheResolver) {
  ASSERT_EQ(0, libraryThreads());
  platform::clock::setSource(&fakeClock);
  System::setTimer(1, 1, &onFired, &g_fired);
  g_fakeNow += 600;
  ASSERT_TRUE(eventually([] { return g_fired.load() > 0; }));
  ASSERT_TRUE(workerRunning());
  Runtime& rt = Runtime::instance();
  LookedUp* c;
  {
    std::lock_guard<LibraryLock> hold(rt.lock());
    c = static_cast<LookedUp*>(rt.addConnection(std::make_unique<LookedUp>("zebp://localhost")));
    c->setState(zebplus::detail::Connection::kResolving);
    rt.wakeResolver();
  }
  ASSERT_TRUE(eventually([&] { return c->lookups.load() == 1; }, 10000));
  EXPECT_EQ(2, libraryThreads());  // the worker and the resolver

  // A caller entering suspend waits for a tick, which the stopped clock holds back.
  const int timersBefore = System::getInfo(zebplus::InfoActiveTimers);
  auto suspended = std::make_shared<std::atomic<bool>>(false);
  std::thread([suspended] {
    System::setSuspendState(2);
    *suspended = true;
  }).detach();  // detached: before the fix it never returned
  ASSERT_TRUE(
      eventually([&] { return System::getInfo(zebplus::InfoActiveTimers) == timersBefore + 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(*suspended);

  auto start = std::chrono::steady_clock::now();
  System::terminate();
  ASSERT_TRUE(eventually([] { return !workerRunning(); }, 1000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // No tick will come: the suspend caller returns instead of waiting for ever.
  EXPECT_TRUE(eventually([&] { return suspended->load(); }, 1000));
  // Both threads end.
  EXPECT_TRUE(eventually([&] { return libraryThreads() == 0; }, 2000)) << libraryThreads();
  int fired = g_fired.load();
  g_fakeNow += 600;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fired, g_fired.load());  // no worker, no ticks
  // Nothing starts them again.
  {
    std::lock_guard<LibraryLock> hold(rt.lock());
    c->setState(zebplus::detail::Connection::kResolving);
    rt.wakeResolver();
    rt.startWorker();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(0, libraryThreads());
  EXPECT_EQ(1, c->lookups.load());
}

}  // namespace
