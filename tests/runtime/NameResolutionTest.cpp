// The name-resolution thread looks up connections in state 1 outside the library lock and
// hands each result back; a name that does not resolve reports the resolver's error.
// "localhost" resolves from /etc/hosts; ".invalid" never resolves (RFC 6761).
#include <netinet/in.h>

#include <memory>

#include "protocol/connection/Connection.h"
#include "RuntimeFixture.h"

namespace {

using namespace runtime_test;
using zebplus::detail::Connection;
using zebplus::detail::LibraryLock;

class ResolvingConnection : public Connection {
 public:
  ResolvingConnection(std::string url, std::string host)
      : Connection(std::move(url)), host_(std::move(host)) {}
  std::string hostToResolve() const override { return host_; }
  void resolved(int error, const sockaddr_storage& address, socklen_t length) override {
    family = length > 0 ? address.ss_family : -1;
    result = error;
    setState(kIdle);
    done = true;
  }
  std::atomic<bool> done{false};
  int result = -1;
  int family = -1;

 private:
  std::string host_;
};

class NameResolution : public RuntimeTest {};

TEST_F(NameResolution, ResolvesOutsideTheLockAndReportsFailures) {
  ResolvingConnection *good, *bad;
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    good = static_cast<ResolvingConnection*>(
        rt().addConnection(std::make_unique<ResolvingConnection>("zebp://localhost", "localhost")));
    bad = static_cast<ResolvingConnection*>(rt().addConnection(
        std::make_unique<ResolvingConnection>("zebp://nowhere.invalid", "nowhere.invalid")));
    good->setState(Connection::kResolving);
    bad->setState(Connection::kResolving);
    rt().wakeResolver();
  }
  ASSERT_TRUE(eventually([&] { return good->done.load() && bad->done.load(); }, 10000));
  std::lock_guard<LibraryLock> hold(rt().lock());
  EXPECT_EQ(0, good->result);
  EXPECT_TRUE(good->family == AF_INET || good->family == AF_INET6);
  EXPECT_NE(0, bad->result);
}

}  // namespace
