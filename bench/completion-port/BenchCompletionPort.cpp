// Datagram throughput of the completion port on loopback: a burst of scan-sized answers
// (10,000 by default) arrives at once and is drained the way the worker does it, one armed
// receive re-armed from each completion. Prints received datagrams and datagrams per second;
// the last line is the figure.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench/BenchFigure.h"
#include "platform/CompletionPort.h"
#include "platform/Socket.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  platform::CompletionPort port;
  int receiver = platform::socket::open(AF_INET, SOCK_DGRAM);
  int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
  platform::socket::setReceiveBuffer(receiver, 4 << 20);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(receiver, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return 1;
  to.sin_port = htons(static_cast<std::uint16_t>(platform::socket::localPort(receiver)));
  auto registration = port.attach(receiver, nullptr);
  static unsigned char buffer[65536];

  double best = 0;
  for (int round = 0; round < rounds; ++round) {
    unsigned char answer[32 + 200] = {};  // binary answer plus a short XML tail
    std::atomic<bool> sent{false};
    auto start = std::chrono::steady_clock::now();
    std::thread devices([&] {
      for (int i = 0; i < count; ++i) {
        std::memcpy(answer, &i, sizeof i);
        sendto(sender, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
      sent = true;
    });
    int received = 0;
    port.armReceive(registration, 0xDEAD0003, buffer, sizeof buffer);
    for (;;) {
      platform::Completion c;
      if (port.wait(100, c)) {
        ++received;
        port.armReceive(registration, 0xDEAD0003, buffer, sizeof buffer);
        if (received == count) break;
      } else if (sent) {
        break;  // lost in the socket buffer
      }
    }
    devices.join();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double rate = received / seconds;
    if (rate > best) best = rate;
    std::printf("round %d: %d of %d datagrams in %.1f ms (%.0f/s)\n", round + 1, received, count,
                seconds * 1000, rate);
    // Drain anything left before the next round.
    platform::Completion c;
    while (port.wait(50, c)) port.armReceive(registration, 0xDEAD0003, buffer, sizeof buffer);
  }
  port.detach(registration);
  bench::printFigure("datagrams", best, "/s", bench::Better::kHigher);
  std::printf("completion-port datagrams per second: %.0f\n", best);
  return 0;
}
