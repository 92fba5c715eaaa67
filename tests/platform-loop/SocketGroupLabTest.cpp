// A socket group on one port read as one socket, in the lab's client namespace: unicast from
// many senders spread over the members and kept in each sender's order, broadcast copies
// read once, the port kept from other sockets, drops counted across the members.
#include "platform/BatchReceiver.h"
#include "platform/SocketGroup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"
#include "tests/discovery/lab/Flood.h"

namespace {

constexpr std::size_t kWanted = 64u << 20;

// The first member as the scanner makes it: bound alone to a free port, then asked for
// `ask` bytes of receive buffer.
int firstSocket(int ask) {
  int fd = platform::socket::open(AF_INET, SOCK_DGRAM);
  if (fd < 0 || platform::socket::bindAny(fd, AF_INET, 0) != 0) return -1;
  platform::socket::setReceiveBuffer(fd, ask);
  return fd;
}

// A socket bound to `source` that sends to 127.0.0.1 (or `to`) on `port`.
struct Sender {
  int fd = -1;
  explicit Sender(const char* source) {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, source, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~Sender() {
    if (fd >= 0) ::close(fd);
  }
  bool send(const std::string& text, int port, const char* to = "127.0.0.1") const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, to, &a.sin_addr);
    return ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           static_cast<ssize_t>(text.size());
  }
};

std::string source(int i) { return "127.0.1." + std::to_string(i + 1); }

// Everything one member holds now.
std::vector<std::string> drainMember(int fd) {
  std::vector<std::string> out;
  char buf[3000];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0) break;
    out.emplace_back(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Reads through a BatchReceiver until `count` datagrams came or `ms` passed.
struct Reader {
  platform::BatchReceiver receiver;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> got;

  bool start(const platform::SocketGroup& group) {
    return receiver.start(group, [this] {
      std::lock_guard<std::mutex> g(mu);
      cv.notify_all();
    });
  }
  void collect() {
    platform::BatchReceiver::Batch b = receiver.take();
    for (std::size_t i = 0; i < b.size(); ++i)
      got.emplace_back(reinterpret_cast<const char*>(b[i].data),
                       static_cast<std::size_t>(b[i].length));
  }
  void waitFor(std::size_t count, int ms = 2000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> g(mu);
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
      cv.wait_for(g, std::chrono::milliseconds(20));
      collect();
    }
  }
};

TEST(SocketGroup, GrowsOnlyWhereOneSocketGetsLessRoomThanWanted) {
  // Asked for all the room at once and granted it (root may pass the system limit): alone.
  // An ordinary user asks for the same and gets at most rmem_max.
  int wide = firstSocket(static_cast<int>(kWanted));
  ASSERT_GE(wide, 0);
  int granted = 0;
  socklen_t length = sizeof granted;
  getsockopt(wide, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  platform::SocketGroup group;
  int expected =
      static_cast<std::size_t>(granted) >= kWanted ? 1 : platform::SocketGroup::kMaxMembers;
  EXPECT_EQ(group.form(wide, kWanted, static_cast<int>(kWanted)), expected);

  platform::SocketGroup small;
  EXPECT_EQ(small.form(firstSocket(212992), kWanted, 212992), platform::SocketGroup::kMaxMembers);
  // Room for two members' worth: two members.
  int fd = firstSocket(65536);
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  platform::SocketGroup pair;
  EXPECT_EQ(pair.form(fd, 2 * static_cast<std::size_t>(granted), 65536), 2);
  EXPECT_EQ(pair.first(), fd);
}

TEST(SocketGroup, OtherSocketsCannotTakeThePort) {
  platform::SocketGroup group;
  ASSERT_EQ(group.form(firstSocket(212992), kWanted, 212992), platform::SocketGroup::kMaxMembers);
  const int port = platform::socket::localPort(group.first());
  // A second scan (this library binds without SO_REUSEPORT) is refused and takes another port.
  int plain = platform::socket::open(AF_INET, SOCK_DGRAM);
  EXPECT_EQ(platform::socket::bindAny(plain, AF_INET, static_cast<std::uint16_t>(port)),
            EADDRINUSE);
  platform::socket::close(plain);
  // A socket already on a port with SO_REUSEPORT keeps the first member out: no group is
  // ever formed around someone else's sockets.
  int other = platform::socket::open(AF_INET, SOCK_DGRAM);
  int one = 1;
  setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  ASSERT_EQ(platform::socket::bindAny(other, AF_INET, 0), 0);
  int mine = platform::socket::open(AF_INET, SOCK_DGRAM);
  EXPECT_EQ(platform::socket::bindAny(
                mine, AF_INET, static_cast<std::uint16_t>(platform::socket::localPort(other))),
            EADDRINUSE);
  platform::socket::close(mine);
  platform::socket::close(other);
}

// Many senders, each with datagrams of its own: spread over the members, and read through
// the receiver in each sender's order, whichever members they landed on.
TEST(SocketGroup, SendersSpreadAndEachSenderIsReadInOrder) {
  platform::SocketGroup group;
  ASSERT_EQ(group.form(firstSocket(212992), kWanted, 212992), platform::SocketGroup::kMaxMembers);
  const int port = platform::socket::localPort(group.first());
  constexpr int kSenders = 64, kEach = 4;
  std::vector<std::unique_ptr<Sender>> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.push_back(std::make_unique<Sender>(source(s).c_str()));
    ASSERT_GE(senders.back()->fd, 0) << source(s);
  }
  for (int k = 0; k < kEach; ++k)
    for (int s = 0; s < kSenders; ++s)
      ASSERT_TRUE(senders[s]->send(std::to_string(s) + ":" + std::to_string(k), port));

  int used = 0;
  for (int fd : group.members()) {
    pollfd p{fd, POLLIN, 0};
    used += ::poll(&p, 1, 0) == 1;
  }
  EXPECT_GE(used, platform::SocketGroup::kMaxMembers / 2) << "the senders were not spread";

  Reader reader;
  ASSERT_TRUE(reader.start(group));
  reader.waitFor(kSenders * kEach);
  reader.receiver.stop();
  reader.collect();
  ASSERT_EQ(reader.got.size(), static_cast<std::size_t>(kSenders * kEach));
  std::map<int, int> next;
  for (const std::string& d : reader.got) {
    int s = std::stoi(d.substr(0, d.find(':')));
    int k = std::stoi(d.substr(d.find(':') + 1));
    EXPECT_EQ(k, next[s]++) << "sender " << s << " out of order";
  }
}

// One device's answers land on different members (by content) while the receiver reads: a
// pass that met a datagram newer than its start must not hand it on ahead of one that
// reached a member the pass had already read.
TEST(SocketGroup, OneSendersDatagramsOnManyMembersKeepTheirOrderWhileRead) {
  platform::SocketGroup group;
  ASSERT_EQ(group.form(firstSocket(212992), kWanted, 212992), platform::SocketGroup::kMaxMembers);
  const int port = platform::socket::localPort(group.first());
  Reader reader;
  ASSERT_TRUE(reader.start(group));
  Sender one(source(0).c_str());
  ASSERT_GE(one.fd, 0);
  constexpr int kCount = 20000;
  for (int k = 0; k < kCount; ++k) {
    ASSERT_TRUE(one.send("answer " + std::to_string(k), port));
    // A short busy pause: the reader meets the answers a few at a time, mid-pass.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
    while (std::chrono::steady_clock::now() < until) {}
  }
  reader.waitFor(kCount, 5000);
  reader.receiver.stop();
  reader.collect();
  // A loaded machine may drop some (counted); what was read must be in sending order.
  EXPECT_EQ(reader.got.size() + reader.receiver.dropped(), static_cast<std::size_t>(kCount));
  int outOfOrder = 0, last = -1;
  for (const std::string& d : reader.got) {
    const int k = std::stoi(d.substr(d.find(' ') + 1));
    outOfOrder += k <= last;
    last = k;
  }
  EXPECT_EQ(outOfOrder, 0);
}

// A binary scan answer: the magic, a request id, the MAC at offset 8.
std::string binaryAnswer(int device) {
  std::string d(32, '\0');
  const unsigned char magic[4] = {0x99, 0x39, 0xA4, 0x27};
  std::memcpy(d.data(), magic, 4);
  d[8] = 0x02;
  d[12] = static_cast<char>(device >> 8);
  d[13] = static_cast<char>(device);
  return d;
}

// Devices fresh from the factory answer from one address (and, behind one switch port or in
// a simulator, one link-layer address): their answers still spread over the members, by the
// MAC in a binary answer and by the content of a description.
TEST(SocketGroup, DevicesThatShareOneAddressSpread) {
  const platform::SocketGroup::Spread spread{0x9939A427u, 32, 10};
  platform::SocketGroup group;
  ASSERT_EQ(group.form(firstSocket(212992), kWanted, 212992, spread),
            platform::SocketGroup::kMaxMembers);
  const int port = platform::socket::localPort(group.first());
  Sender one(source(0).c_str());
  ASSERT_GE(one.fd, 0);
  constexpr int kDevices = 64;
  for (int i = 0; i < kDevices; ++i) {
    ASSERT_TRUE(one.send(binaryAnswer(i), port));
    ASSERT_TRUE(one.send("<?xml version=\"1.0\"?><root><device><friendlyName>Camera " +
                             std::to_string(i) + "</friendlyName><physAddress>02-00-00-00-00-" +
                             std::to_string(i) + "</physAddress>",
                         port));
  }
  std::vector<int> binaries(group.members().size()), descriptions(group.members().size());
  for (std::size_t m = 0; m < group.members().size(); ++m)
    for (const std::string& d : drainMember(group.members()[m]))
      ++(d[0] == '<' ? descriptions : binaries)[m];
  auto membersUsed = [](const std::vector<int>& counts) {
    return std::count_if(counts.begin(), counts.end(), [](int n) { return n > 0; });
  };
  EXPECT_GE(membersUsed(binaries), platform::SocketGroup::kMaxMembers / 2);
  EXPECT_GE(membersUsed(descriptions), platform::SocketGroup::kMaxMembers / 2);
  // The same answer again lands where the first did: one device's repeats keep their order.
  ASSERT_TRUE(one.send(binaryAnswer(7), port));
  ASSERT_TRUE(one.send(binaryAnswer(7), port));
  int holding = 0;
  for (int fd : group.members()) holding += drainMember(fd).size() == 2;
  EXPECT_EQ(holding, 1);
}

// The first member has no room when a broadcast comes: the copy another member holds is read,
// once, and the copy the first member dropped is no loss.
TEST(SocketGroup, BroadcastCopyFromWhicheverMemberHoldsItDropsCountedOnce) {
  const char* link = std::getenv("LANVO_LAB_CLIENT_IP");
  ASSERT_NE(link, nullptr) << "run through scripts/lab";
  int fd = firstSocket(4096);
  int granted = 0;
  socklen_t length = sizeof granted;
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  platform::SocketGroup group;
  ASSERT_EQ(group.form(fd, 4 * static_cast<std::size_t>(granted), 4096), 4);
  const int port = platform::socket::localPort(group.first());
  // A sender whose datagrams land on the first member, found by trying.
  std::unique_ptr<Sender> filler;
  for (int s = 0; s < 64 && !filler; ++s) {
    auto candidate = std::make_unique<Sender>(source(s).c_str());
    ASSERT_TRUE(candidate->send("probe", port));
    bool first = !drainMember(group.first()).empty();
    for (int member : group.members()) drainMember(member);
    if (first) filler = std::move(candidate);
  }
  ASSERT_TRUE(filler) << "no sender lands on the first member";
  const std::string payload(200, 'x');
  int sent = 0;
  for (; sent < 200; ++sent) ASSERT_TRUE(filler->send(payload, port));
  Sender on(link);
  ASSERT_TRUE(on.send("bcast", port, "10.77.255.255"));

  Reader reader;
  ASSERT_TRUE(reader.start(group));
  reader.waitFor(static_cast<std::size_t>(sent) + 1, 500);
  reader.receiver.stop();
  reader.collect();
  EXPECT_EQ(std::count(reader.got.begin(), reader.got.end(), "bcast"), 1);
  const std::size_t unicast = reader.got.size() - 1;
  EXPECT_LT(unicast, static_cast<std::size_t>(sent)) << "the first member never filled up";
  EXPECT_EQ(reader.receiver.dropped(), static_cast<std::size_t>(sent) - unicast);
}

TEST(SocketGroup, ReadAsOneSocketBroadcastCopiesOnce) {
  const char* link = std::getenv("LANVO_LAB_CLIENT_IP");
  ASSERT_NE(link, nullptr) << "run through scripts/lab";
  platform::SocketGroup group;
  ASSERT_EQ(group.form(firstSocket(212992), kWanted, 212992), platform::SocketGroup::kMaxMembers);
  const int port = platform::socket::localPort(group.first());
  Reader reader;
  ASSERT_TRUE(reader.start(group));

  // Sent one after the other, so the order of arrival is known: unicast from two senders,
  // a broadcast on the lab's link (looped back to this host) between them.
  Sender a(source(0).c_str()), b(source(1).c_str()), on(link);
  ASSERT_TRUE(a.fd >= 0 && b.fd >= 0 && on.fd >= 0);
  const std::vector<std::pair<const Sender*, std::string>> plan = {
      {&a, "a1"}, {&b, "b1"}, {&on, "bcast1"}, {&a, "a2"}, {&on, "bcast2"}, {&b, "b2"}};
  for (const auto& [sender, text] : plan) {
    bool broadcast = text.rfind("bcast", 0) == 0;
    ASSERT_TRUE(sender->send(text, port, broadcast ? "10.77.255.255" : "127.0.0.1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reader.waitFor(plan.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a late copy would show now
  reader.collect();
  reader.receiver.stop();
  std::vector<std::string> expected;
  for (const auto& p : plan) expected.push_back(p.second);
  EXPECT_EQ(reader.got, expected);
  EXPECT_EQ(reader.receiver.dropped(), 0u);
}

TEST(SocketGroup, DropsOfEveryMemberAreCounted) {
  // Tiny members, filled before anyone reads: what is neither read nor counted as dropped
  // would be lost without a word.
  int fd = firstSocket(4096);
  int granted = 0;
  socklen_t length = sizeof granted;
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  platform::SocketGroup group;
  ASSERT_EQ(group.form(fd, 4 * static_cast<std::size_t>(granted), 4096), 4);
  const int port = platform::socket::localPort(group.first());
  constexpr int kSenders = 32, kEach = 40;
  std::vector<std::unique_ptr<Sender>> senders;
  for (int s = 0; s < kSenders; ++s) senders.push_back(std::make_unique<Sender>(source(s).c_str()));
  const std::string payload(200, 'x');
  for (int k = 0; k < kEach; ++k)
    for (auto& s : senders) ASSERT_TRUE(s->send(payload, port));

  Reader reader;
  ASSERT_TRUE(reader.start(group));
  reader.waitFor(kSenders * kEach, 300);
  reader.receiver.stop();
  reader.collect();
  EXPECT_LT(reader.got.size(), static_cast<std::size_t>(kSenders * kEach)) << "nothing was dropped";
  EXPECT_EQ(reader.got.size() + reader.receiver.dropped(),
            static_cast<std::size_t>(kSenders * kEach));
}

TEST(BatchReceiver, StopsPromptlyWhileFloodedAndQueuesWithinItsCap) {
  platform::SocketGroup group;
  ASSERT_EQ(group.form(firstSocket(212992), kWanted, 212992), platform::SocketGroup::kMaxMembers);
  constexpr std::size_t kCap = 1u << 20;
  platform::BatchReceiver receiver(3000, kCap);
  ASSERT_TRUE(receiver.start(group, [] {}));
  discovery_test::Flood flood(platform::socket::localPort(group.first()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  receiver.stop();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  flood.stop();
  EXPECT_LT(took.count(), 1000) << "stop waited for the flood";
  // Nobody took anything: the queue holds what the cap allows, empty datagrams charged too.
  platform::BatchReceiver::Batch b = receiver.take();
  EXPECT_LE(b.bytes() + b.size() * 16, kCap);
  EXPECT_GT(receiver.dropped(), 0u);
  EXPECT_EQ(receiver.failure(), 0);
}

TEST(BatchReceiver, SaysWhenItCannotRead) {
  // A member that is no socket: every read fails, and the thread says so instead of falling
  // silent as if no datagram came.
  platform::SocketGroup group;
  ASSERT_EQ(group.form(::eventfd(0, EFD_NONBLOCK), kWanted, 212992), 1);
  platform::BatchReceiver receiver;
  ASSERT_TRUE(receiver.start(group, [] {}));
  for (int i = 0; i < 100 && receiver.failure() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(receiver.failure(), ENOTSOCK);
  receiver.stop();
  EXPECT_EQ(receiver.failure(), ENOTSOCK);
}

}  // namespace
