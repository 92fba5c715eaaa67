// How the worker treats failed TCP completions: a refused connect fails the connection with
// its event, a receive of zero bytes closes it ("Server disconnect"), a receive failing while
// the connection still connects is ignored, a send failing for any reason closes it.
// Loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/Socket.h"
#include "protocol/connection/Connection.h"
#include "protocol/runtime/CompletionKind.h"
#include "RequestHelpers.h"
#include "RuntimeFixture.h"

namespace {

using namespace runtime_test;
using zebplus::detail::Connection;
using zebplus::detail::LibraryLock;

// A connection with a TCP socket of the test's making.
class SocketConnection : public Connection {
 public:
  using Connection::Connection;
  // Stores the descriptor and attaches it to the runtime's completion port, with this object as
  // the target. The cast to CompletionTarget matches the one used for the hand-made completion in
  // the send test, so both name the same base pointer.
  void adopt(int fd) {
    fd_ = fd;
    registration_ = zebplus::detail::Runtime::instance().port().attach(
        fd, static_cast<zebplus::detail::CompletionTarget*>(this));
  }
  platform::CompletionPort::Registration registration() const { return registration_; }
  // Part of the connection, not a local of the test, because an armed receive still refers to it
  // after the arming call has returned.
  unsigned char buffer[16] = {};
};

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// Fixture whose connections belong to the runtime but use sockets opened here. Each test brings a
// connection into a chosen state, lets a completion fail, and waits for the connection's event and
// its return to kIdle.
class FailedCompletions : public RuntimeTest {
 protected:
  SocketConnection* make(const char* url, Outcome& events) {
    std::lock_guard<LibraryLock> hold(rt().lock());
    auto* c =
        static_cast<SocketConnection*>(rt().addConnection(std::make_unique<SocketConnection>(url)));
    c->registerMessageCallback(&onOutcome, &events, nullptr, 0);
    c->adopt(platform::socket::open(AF_INET, SOCK_STREAM));
    return c;
  }
  // Takes the lock because the worker changes the state while the test thread looks on.
  int state(Connection* c) {
    std::lock_guard<LibraryLock> hold(rt().lock());
    return c->state();
  }
};

TEST_F(FailedCompletions, RefusedConnectFailsTheConnection) {
  Outcome events;
  SocketConnection* c = make("zebp://127.0.0.1:1", events);
  std::uint16_t closed;
  {
    // Finds a port nobody listens on: bind to port 0 so the system picks one, note the number,
    // then close the socket. A connect to it is refused.
    int probe = platform::socket::open(AF_INET, SOCK_STREAM);
    platform::socket::bindAny(probe, AF_INET, 0);
    closed = static_cast<std::uint16_t>(platform::socket::localPort(probe));
    platform::socket::close(probe);
  }
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    c->setState(Connection::kConnecting);
    sockaddr_in to = loopback(closed);
    // Arming succeeds with 0; the refusal arrives later as a completion. Connects and sends share
    // this completion kind, and the connection's state differs between the tests: kConnecting here
    // leads to event 0x00120020, while a failed send in kRegistered leads to 0x00110020.
    ASSERT_EQ(0, rt().port().armConnect(c->registration(), zebplus::detail::kTcpSendOrConnect,
                                        reinterpret_cast<sockaddr*>(&to), sizeof to));
  }
  ASSERT_TRUE(eventually([&] { return events.count.load() == 1; }));
  EXPECT_EQ(0x00120020u, events.command);
  EXPECT_EQ(Connection::kIdle, state(c));
}

TEST_F(FailedCompletions, ZeroByteReceiveIsAServerDisconnect) {
  Outcome events;
  SocketConnection* c = make("zebp://127.0.0.1:2", events);
  int listener = platform::socket::open(AF_INET, SOCK_STREAM);
  sockaddr_in any = loopback(0);
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any));
  ASSERT_EQ(0, listen(listener, 1));
  sockaddr_in to = loopback(static_cast<std::uint16_t>(platform::socket::localPort(listener)));
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    c->setState(Connection::kConnecting);
    // A connect still under way returns -1 with EINPROGRESS and counts as success; another errno
    // is passed through, so the assertion prints it.
    ASSERT_EQ(0, ::connect(c->socket(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0
                     ? 0
                     : (errno == EINPROGRESS ? 0 : errno));
  }
  int server = -1;
  // Accepting shows that the connection is established, so the state may move on to kRegistered
  // below.
  ASSERT_TRUE(eventually([&] { return (server = accept(listener, nullptr, nullptr)) >= 0; }));
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    // Set before the receive is armed, because a receive that fails while the connection is still
    // connecting is ignored. Closing the accepted socket afterwards is what completes the receive
    // with zero bytes.
    c->setState(Connection::kRegistered);
    ASSERT_EQ(0, rt().port().armReceive(c->registration(), zebplus::detail::kTcpReceive, c->buffer,
                                        sizeof c->buffer));
  }
  ::close(server);
  ASSERT_TRUE(eventually([&] { return events.count.load() == 1; }));
  EXPECT_EQ(0x00110020u, events.command);
  EXPECT_EQ(Connection::kIdle, state(c));
  ::close(listener);
}

TEST_F(FailedCompletions, FailedSendClosesTheConnectionWhateverTheError) {
  struct Case {
    const char* url;
    int error;
  } cases[] = {{"zebp://127.0.0.1:3", ECANCELED},
               {"zebp://127.0.0.1:4", EIO},
               {"zebp://127.0.0.1:5", ENOBUFS}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.error);
    Outcome events, request;
    SocketConnection* c = make(k.url, events);
    {
      std::lock_guard<LibraryLock> hold(rt().lock());
      c->setState(Connection::kRegistered);
      // With 60000 to run, the request should not time out during the test, so its error 0x107
      // comes from the connection closing.
      c->addSent(makeRequest(0x12340C30, c->allocateSequence(0x12340C30), 60000, &request));
      // Built by hand and posted to the port, as if a send on this socket had failed. Nothing is
      // transmitted, which lets the loop choose the exact error.
      platform::Completion sent;
      sent.kind = zebplus::detail::kTcpSendOrConnect;
      sent.target = static_cast<zebplus::detail::CompletionTarget*>(c);
      sent.registration = c->registration();
      sent.fd = c->socket();
      sent.error = k.error;
      rt().port().post(sent);
    }
    ASSERT_TRUE(eventually([&] { return events.count.load() == 1; }));
    EXPECT_EQ(0x00110020u, events.command);
    EXPECT_EQ(Connection::kIdle, state(c));
    // The wait above covers only the connection's event; the request's own outcome is a separate
    // delivery, checked after one more tick.
    tick();
    EXPECT_EQ(1, request.count);
    EXPECT_EQ(0x107, request.errorCode);
  }
}

}  // namespace
