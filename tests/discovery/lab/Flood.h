#pragma once
// A stray host that floods a UDP port of this host from several local source addresses
// (127.0.1.x, so that a socket group spreads it over its members), with empty and short
// datagrams, until it is stopped or `seconds` pass. Loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace discovery_test {

class Flood {
 public:
  Flood(int port, int senders = 4, int seconds = 8) {
    for (int s = 0; s < senders; ++s)
      threads_.emplace_back([this, port, s, seconds] { run(port, s, seconds); });
  }
  ~Flood() { stop(); }
  void stop() {
    stop_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  unsigned long sent() const { return sent_; }

 private:
  void run(int port, int index, int seconds) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000101u + static_cast<unsigned>(index));
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    constexpr int kBatch = 64;
    char small[4] = {'<', 'x', '/', '>'};
    iovec parts[kBatch];
    mmsghdr messages[kBatch] = {};
    for (int i = 0; i < kBatch; ++i) {
      parts[i] = {small, static_cast<std::size_t>(i % 2 ? 0 : 4)};  // half of them empty
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!stop_ && std::chrono::steady_clock::now() < until) {
      int n = ::sendmmsg(fd, messages, kBatch, MSG_DONTWAIT);
      if (n > 0) sent_ += static_cast<unsigned long>(n);
      else std::this_thread::yield();
    }
    ::close(fd);
  }

  std::atomic<bool> stop_{false};
  std::atomic<unsigned long> sent_{0};
  std::vector<std::thread> threads_;
};

}  // namespace discovery_test
