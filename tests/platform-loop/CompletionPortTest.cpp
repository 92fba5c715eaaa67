// The epoll completion port on loopback: datagrams with their sender, bursts drained by
// re-arming, stream sends and receives, connects (accepted and refused), detach and wake.
#include "platform/CompletionPort.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Socket.h"
#include "platform/SocketError.h"

namespace {

// The port returns these tags unchanged in Completion::kind. The tag does not select the
// operation: kSend also labels connects below, and 0xDEAD0001 labels receives.
constexpr std::uint32_t kRecv = 0xDEAD0003;
constexpr std::uint32_t kSend = 0xDEAD0002;

// Takes the port in host order. Port 0 asks bind for a free one.
sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// A socket bound to an ephemeral loopback port, closed at the end of the test.
struct BoundSocket {
  int fd = -1;
  std::uint16_t port = 0;
  explicit BoundSocket(int type) {
    fd = platform::socket::open(AF_INET, type);
    sockaddr_in a = loopback(0);
    EXPECT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    // Read after bind, since the kernel picks the number only then.
    port = static_cast<std::uint16_t>(platform::socket::localPort(fd));
  }
  // The tests declare the CompletionPort first, so these sockets are closed before the port is
  // destroyed.
  ~BoundSocket() { platform::socket::close(fd); }
};

// Waits up to `ms` for one completion.
bool next(platform::CompletionPort& port, platform::Completion& c, int ms = 2000) {
  // Waits in slices of 100 ms, so a wait that returns empty-handed is tried again until the
  // deadline. The last slice may run past it by about its own length.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end)
    if (port.wait(100, c)) return true;
  return false;
}

TEST(CompletionPort, DatagramsArriveWithSenderAndDrainByRearming) {
  platform::CompletionPort port;
  ASSERT_TRUE(port.valid());
  BoundSocket receiver(SOCK_DGRAM), sender(SOCK_DGRAM);
  int target = 0;
  auto reg = port.attach(receiver.fd, &target);
  ASSERT_NE(0u, reg);

  // A burst larger than any one epoll pass: every datagram must come back, in order.
  platform::socket::setReceiveBuffer(receiver.fd, 4 << 20);
  constexpr int kCount = 2000;
  sockaddr_in to = loopback(receiver.port);
  // All 2000 datagrams queue in the socket before the first receive is armed, which is why its
  // buffer was enlarged: UDP drops what does not fit. Each carries its index, so loss or
  // reordering shows at the exact datagram.
  for (int i = 0; i < kCount; ++i) {
    std::uint32_t n = htonl(static_cast<std::uint32_t>(i));
    ASSERT_EQ(4, sendto(sender.fd, &n, 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  }
  unsigned char buffer[64];
  ASSERT_EQ(0, port.armReceive(reg, kRecv, buffer, sizeof buffer));
  for (int i = 0; i < kCount; ++i) {
    platform::Completion c;
    ASSERT_TRUE(next(port, c)) << "datagram " << i;
    EXPECT_EQ(kRecv, c.kind);
    EXPECT_EQ(&target, c.target);
    EXPECT_EQ(reg, c.registration);
    ASSERT_EQ(4, c.bytes);
    EXPECT_EQ(0, c.error);
    EXPECT_EQ(buffer, c.buffer);
    std::uint32_t n;
    // The index is copied out before the receive is armed again, because the next datagram lands
    // in the same buffer.
    std::memcpy(&n, buffer, 4);
    ASSERT_EQ(static_cast<std::uint32_t>(i), ntohl(n));
    ASSERT_EQ(sizeof(sockaddr_in), c.fromLength);
    const auto* from = reinterpret_cast<const sockaddr_in*>(&c.from);
    EXPECT_EQ(sender.port, ntohs(from->sin_port));
    EXPECT_EQ(htonl(INADDR_LOOPBACK), from->sin_addr.s_addr);
    // One arming yields one completion. The last pass leaves a receive pending, so the short wait
    // after the loop would catch a surplus datagram.
    ASSERT_EQ(0, port.armReceive(reg, kRecv, buffer, sizeof buffer));
  }
  platform::Completion extra;
  EXPECT_FALSE(port.wait(50, extra));
  port.detach(reg);
}

TEST(CompletionPort, ArmingRulesAndOversizedDatagram) {
  platform::CompletionPort port;
  BoundSocket receiver(SOCK_DGRAM), sender(SOCK_DGRAM);
  auto reg = port.attach(receiver.fd, nullptr);
  unsigned char small[4];
  EXPECT_EQ(0, port.armReceive(reg, kRecv, small, sizeof small));
  // A registration holds one pending receive at a time. The refused calls return their error code
  // directly and leave the first receive armed; that one takes the datagram below.
  EXPECT_EQ(EBUSY, port.armReceive(reg, kRecv, small, sizeof small));
  EXPECT_EQ(EBADF, port.armReceive(reg + 1000, kRecv, small, sizeof small));

  sockaddr_in to = loopback(receiver.port);
  const char text[] = "0123456789";
  ASSERT_EQ(10, sendto(sender.fd, text, 10, 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  platform::Completion c;
  ASSERT_TRUE(next(port, c));
  // An oversized datagram reports both an error and a byte count: the first 4 of 10 bytes are in
  // the buffer, so an error here does not mean that nothing was written.
  EXPECT_EQ(4, c.bytes);
  EXPECT_EQ(EMSGSIZE, c.error);
  EXPECT_EQ(0, std::memcmp(small, "0123", 4));
}

TEST(CompletionPort, DetachDropsWhatWasNotHandedOut) {
  platform::CompletionPort port;
  BoundSocket receiver(SOCK_DGRAM), sender(SOCK_DGRAM);
  auto reg = port.attach(receiver.fd, nullptr);
  sockaddr_in to = loopback(receiver.port);
  ASSERT_EQ(1, sendto(sender.fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  // Gives the datagram time to reach the socket, so that the completion exists before the detach
  // and is really there to be dropped.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  unsigned char buffer[8];
  ASSERT_EQ(0, port.armReceive(reg, kRecv, buffer, sizeof buffer));  // completes at once
  EXPECT_TRUE(port.isAttached(reg));
  port.detach(reg);
  EXPECT_FALSE(port.isAttached(reg));
  platform::Completion c;
  EXPECT_FALSE(port.wait(50, c));
  // The old registration stays invalid after detach, although the socket itself is still open.
  EXPECT_EQ(EBADF, port.armReceive(reg, kRecv, buffer, sizeof buffer));
}

TEST(CompletionPort, StreamConnectSendAndReceiveUntilPeerCloses) {
  platform::CompletionPort port;
  BoundSocket listener(SOCK_STREAM);
  ASSERT_EQ(0, listen(listener.fd, 4));
  int client = platform::socket::open(AF_INET, SOCK_STREAM);
  int target = 0;
  auto reg = port.attach(client, &target);
  sockaddr_in to = loopback(listener.port);
  ASSERT_EQ(0, port.armConnect(reg, kSend, reinterpret_cast<sockaddr*>(&to), sizeof to));
  platform::Completion c;
  // The connect completes before accept is called, as the kernel finishes the handshake for a
  // listening socket by itself.
  ASSERT_TRUE(next(port, c));
  EXPECT_EQ(kSend, c.kind);
  EXPECT_EQ(0, c.error);

  int server = -1;
  // Tries for about a second, 10 ms apart, since accept may find no connection ready.
  for (int i = 0; i < 100 && server < 0; ++i) {
    server = accept(listener.fd, nullptr, nullptr);
    if (server < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(server, 0);
  int flags = 0;  // the accepted socket is read blocking by the helper thread

  // A gathered send far beyond the socket buffers completes once every byte has gone.
  std::vector<unsigned char> a(3 << 20, 'a'), b(1 << 20, 'b');
  const unsigned char tail[] = {'t'};
  iovec parts[] = {
      {a.data(), a.size()}, {b.data(), b.size()}, {const_cast<unsigned char*>(tail), 1}};
  // 3 MiB + 1 MiB + 1 = 4194305 bytes, with a different letter in each part so that the seams can
  // be checked.
  std::size_t total = a.size() + b.size() + 1;
  std::vector<unsigned char> got;
  // The peer must read while the send is pending; otherwise the socket buffers fill up and the
  // send cannot finish. Only this thread touches `got` until the join.
  std::thread reader([&] {
    std::vector<unsigned char> chunk(1 << 16);
    while (got.size() < total) {
      ssize_t n = recv(server, chunk.data(), chunk.size(), flags);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      // End of stream or a real error ends the loop, so a broken send fails the size check below
      // and does not hang the join.
      if (n <= 0) break;
      got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    }
  });
  ASSERT_EQ(0, port.armSend(reg, kSend, parts, 3));
  ASSERT_TRUE(next(port, c, 10000));
  reader.join();
  EXPECT_EQ(kSend, c.kind);
  EXPECT_EQ(0, c.error);
  EXPECT_EQ(static_cast<int>(total), c.bytes);
  ASSERT_EQ(total, got.size());
  EXPECT_EQ('a', got[0]);
  // The first byte after part one must come from part two, which shows that the parts went out in
  // array order.
  EXPECT_EQ('b', got[a.size()]);
  EXPECT_EQ('t', got.back());

  unsigned char buffer[16];
  ASSERT_EQ(0, port.armReceive(reg, 0xDEAD0001, buffer, sizeof buffer));
  ASSERT_EQ(5, send(server, "hello", 5, 0));
  ASSERT_TRUE(next(port, c));
  EXPECT_EQ(0xDEAD0001u, c.kind);
  EXPECT_EQ(5, c.bytes);
  EXPECT_EQ(0, std::memcmp(buffer, "hello", 5));

  // Armed before the peer closes, so the close has to complete a receive that is already pending.
  ASSERT_EQ(0, port.armReceive(reg, 0xDEAD0001, buffer, sizeof buffer));
  close(server);
  ASSERT_TRUE(next(port, c));
  EXPECT_EQ(0, c.bytes);  // end of stream
  EXPECT_EQ(0, c.error);
  // Detached while the descriptor still names this socket; once closed, its number can be given to
  // another one.
  port.detach(reg);
  platform::socket::close(client);
}

TEST(CompletionPort, RefusedConnectCompletesWithItsError) {
  platform::CompletionPort port;
  std::uint16_t closedPort;
  {
    BoundSocket probe(SOCK_STREAM);  // a port nobody listens on once closed
    // The number outlives the probe, which is closed at the end of this block without ever having
    // listened.
    closedPort = probe.port;
  }
  int client = platform::socket::open(AF_INET, SOCK_STREAM);
  auto reg = port.attach(client, nullptr);
  sockaddr_in to = loopback(closedPort);
  // Arming succeeds even though nobody listens; the refusal arrives later as the completion's
  // error, not as this return value.
  ASSERT_EQ(0, port.armConnect(reg, kSend, reinterpret_cast<sockaddr*>(&to), sizeof to));
  platform::Completion c;
  ASSERT_TRUE(next(port, c));
  EXPECT_EQ(ECONNREFUSED, c.error);
  EXPECT_EQ(platform::SocketErrorClass::Refused, platform::classifySocketError(c.error));
  port.detach(reg);
  platform::socket::close(client);
}

TEST(CompletionPort, WakeAndPostReachTheWaiter) {
  platform::CompletionPort port;
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platform::Completion posted;
    // A posted completion needs no socket or registration; its fields reach the waiter as they
    // were set.
    posted.kind = 0xDEAD0007;
    posted.bytes = 42;
    port.post(posted);
  });
  auto start = std::chrono::steady_clock::now();
  platform::Completion c;
  bool got = false;
  // The limit is checked only between waits. If the post did not wake the waiter, the single wait
  // could last its full 5 seconds and fail the final time check.
  while (!got && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
    got = port.wait(5000, c);
  waker.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(0xDEAD0007u, c.kind);
  EXPECT_EQ(42, c.bytes);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(SocketError, ClassesOfFailedOperations) {
  using platform::SocketErrorClass;
  struct Row {
    int error;
    SocketErrorClass expected;
  } rows[] = {
      {0, SocketErrorClass::Closed},
      {ECONNRESET, SocketErrorClass::Closed},
      {ECONNABORTED, SocketErrorClass::Closed},
      {EHOSTUNREACH, SocketErrorClass::Closed},
      {EPIPE, SocketErrorClass::Closed},
      {ECONNREFUSED, SocketErrorClass::Refused},
      {ECANCELED, SocketErrorClass::Cancelled},
      {ENOBUFS, SocketErrorClass::Other},
  };
  // Error 0 belongs to Closed because the end of a stream completes with 0 bytes and error 0, as
  // the stream test above shows.
  for (const Row& r : rows)
    EXPECT_EQ(r.expected, platform::classifySocketError(r.error)) << r.error;
}

}  // namespace
