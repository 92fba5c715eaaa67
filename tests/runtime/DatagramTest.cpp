// Replies arriving as datagrams on the pseudo-connection (loopback only): matched to their
// request by command word and sequence, strays dropped, synchronous waiters served, and a
// synchronous wait on the worker raising WouldBlock.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/Socket.h"

#include "protocol/connection/Connection.h"
#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/Exception.h"
#include "RequestHelpers.h"
#include "RuntimeFixture.h"

namespace {

using namespace runtime_test;
using zebplus::detail::Connection;
using zebplus::detail::LibraryLock;

// Fixture that plays the device: it puts the runtime's local connection into datagram mode and
// sends hand-built replies to that connection's port from a plain UDP socket of its own. Tests
// register a request under the library lock, read its sequence and then answer it, so matching is
// exercised with real packets over loopback.
class Datagrams : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    std::lock_guard<LibraryLock> hold(rt().lock());
    Connection& local = rt().localConnection();
    if (!local.datagramMode()) {
      unsigned short port = 0;
      int fd = rt().getUdpSocket(AF_INET, 0, &port, false);
      ASSERT_GE(fd, 0);
      ASSERT_TRUE(local.openDatagram(fd));
    }
    // Read back from the socket, because the local connection may already be in datagram mode; the
    // branch above, with its own port variable, is then skipped.
    port_ = static_cast<std::uint16_t>(platform::socket::localPort(local.socket()));
    peer_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  }
  void TearDown() override {
    ::close(peer_);
    RuntimeTest::TearDown();
  }

  // A device's answer: the 16-byte header and a 4-byte payload.
  void answer(std::uint32_t command, int action, int sequence, std::uint32_t value) {
    unsigned char d[20] = {};
    const std::uint32_t c = htonl(command), v = htonl(value);
    std::memcpy(d, &c, 4);
    d[4] = static_cast<unsigned char>(action);
    d[5] = static_cast<unsigned char>(sequence);
    // Equals the size of the payload, which starts right after the 16 header bytes.
    d[15] = 4;
    std::memcpy(d + 16, &v, 4);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port_);
    ASSERT_EQ(20, sendto(peer_, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  }

  // Allocating the sequence and adding the request share one hold of the lock, so no other lock
  // holder sees the state in between. Callers read the sequence from the returned pointer before
  // they send an answer, since a matched request is gone afterwards.
  zebplus::detail::ZebPacket* pending(std::uint32_t command, Outcome* o, int timeout = 60000) {
    std::lock_guard<LibraryLock> hold(rt().lock());
    Connection& local = rt().localConnection();
    auto* p = makeRequest(command, local.allocateSequence(command), timeout, o);
    local.addSent(p);
    return p;
  }

  std::uint16_t port_ = 0;
  int peer_ = -1;
};

TEST_F(Datagrams, ReplyIsMatchedByCommandAndSequenceAndStraysAreDropped) {
  Outcome first, second;
  const int seq = pending(0x099E0C30, &first)->sequence();
  // The mask keeps the wrong number within the header's single byte: sequence 200 would give 300 &
  // 0xFF = 44.
  answer(0x099E0C30, 1, (seq + 100) & 0xFF, 0xBAD);  // wrong sequence
  answer(0x099F0C30, 1, seq, 0xBAD);                 // wrong command
  answer(0x099E0C30, 1, seq, 0x600D);
  answer(0x099E0C30, 1, seq, 0xD0B1E);  // duplicate: its request is gone
  const int seq2 = pending(0x099E0C30, &second)->sequence();
  answer(0x099E0C30, 1, seq2, 0x5EC0);
  // Waiting for the second request also covers the strays: its answer was sent last from the same
  // socket, so the four earlier datagrams are expected to have been handled by then, and a count
  // of 1 for the first request shows the duplicate was dropped.
  ASSERT_TRUE(eventually([&] { return second.count.load() == 1; }));
  EXPECT_EQ(1, first.count);
  EXPECT_EQ(0x600D, first.value);
  EXPECT_EQ(0, first.errorCode);
  EXPECT_EQ(1, first.action);
  EXPECT_EQ(seq, first.sequence);
  EXPECT_EQ("127.1.1.1", first.source);
  EXPECT_EQ(0x5EC0, second.value);
}

TEST_F(Datagrams, ErrorReplyCarriesTheDeviceCode) {
  Outcome o;
  const int seq = pending(0x099E0C30, &o)->sequence();
  answer(0x099E0C30, 3, seq, 0x40000000);  // first payload byte 0x40
  ASSERT_TRUE(eventually([&] { return o.count.load() == 1; }));
  EXPECT_EQ(0x40, o.errorCode);
}

TEST_F(Datagrams, SynchronousWaiterGetsTheReply) {
  zebplus::ZebInputStream response;
  std::uint32_t command = 0x07070C30;
  int seq;
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    Connection& local = rt().localConnection();
    auto* p = makeRequest(command, local.allocateSequence(command), 60000, nullptr);
    zebplus::detail::Runtime::markSynchronous(p);
    seq = p->sequence();
    local.addSent(p);
    // Tied to the stream in the same hold of the lock as addSent, so the reply cannot be handled
    // before its waiter exists.
    rt().addWaiter(response, p);
  }
  std::thread device([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answer(command, 1, seq, 0xFEEDF00D);
  });
  response.wait();  // blocks until the worker hands the reply over
  device.join();
  EXPECT_EQ(0xFEEDF00Du, response.readULong());
}

struct WorkerWait {
  zebplus::ZebInputStream* stream = nullptr;
  // Stays 0 until the callback has run, becomes -1 if the wait returned normally, and otherwise
  // holds the exception's code. Atomic because the worker writes it and the test thread reads it.
  std::atomic<int> code{0};
};

// Runs as a timer callback, hence on the worker. That thread is the one that hands replies over,
// so a blocking wait here would be waiting for itself.
void waitOnWorker(void* ctx, const zebplus::ZebHeader&, zebplus::ZebInputStream&) {
  auto* w = static_cast<WorkerWait*>(ctx);
  try {
    w->stream->wait();
    w->code = -1;
  } catch (zebplus::Exception* e) {
    w->code = e->getCode();
  }
}

TEST_F(Datagrams, SynchronousWaitOnTheWorkerRaisesWouldBlock) {
  zebplus::ZebInputStream response;
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    Connection& local = rt().localConnection();
    auto* p = makeRequest(0x07080C30, local.allocateSequence(0x07080C30), 60000, nullptr);
    zebplus::detail::Runtime::markSynchronous(p);
    local.addSent(p);
    rt().addWaiter(response, p);
  }
  WorkerWait w{&response};
  zebplus::System::setTimer(1, 0, &waitOnWorker, &w);
  tick();
  EXPECT_EQ(zebplus::WouldBlock, w.code);
}

TEST_F(Datagrams, UnansweredRequestTimesOut) {
  Outcome o;
  // No answer is sent, so only the clock can complete this request; the three ticks have to carry
  // it past the 1000 given here instead of the default 60000.
  pending(0x099E0C30, &o, 1000);
  tick();
  tick();
  tick();
  ASSERT_EQ(1, o.count);
  EXPECT_EQ(0x101, o.errorCode);
}

}  // namespace
