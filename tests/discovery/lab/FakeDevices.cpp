/*
 * Plays devices on three UDP ports from a thread that has moved into another network namespace.
 * The constructor waits until the sockets are bound or the setup has failed; after that the thread
 * records each datagram it receives and lets the installed scripts decide what to answer. Scripts
 * and records are shared with the test's thread under one mutex. The scripts run while it is held,
 * so they must not call back into this object.
 */
#include "tests/discovery/lab/FakeDevices.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace discovery_test {
namespace {

int bound(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Without this option the kernel refuses to send to the broadcast address.
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  int big = 8 << 20;
  // 8 MiB, beyond the system's usual limit; this needs a privilege, and if it is refused the
  // default size stays.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

FakeDevices::FakeDevices() {
  thread_ = std::thread([this] { run(); });
  while (ready_.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ok_ = ready_.load() == 1;
}

FakeDevices::~FakeDevices() {
  // The thread looks at this flag at least every 50 ms while idle, so the join is short.
  stop_ = true;
  thread_.join();
}

void FakeDevices::onScan(ScanScript script) {
  std::lock_guard<std::mutex> g(mu_);
  scan_ = std::move(script);
}

void FakeDevices::onRequest(RequestScript script) {
  std::lock_guard<std::mutex> g(mu_);
  request_ = std::move(script);
}

std::vector<FakeDevices::Received> FakeDevices::received() {
  std::lock_guard<std::mutex> g(mu_);
  return received_;
}

void FakeDevices::clear() {
  std::lock_guard<std::mutex> g(mu_);
  received_.clear();
}

int FakeDevices::scanRequests() {
  std::lock_guard<std::mutex> g(mu_);
  int n = 0;
  // The length tells a scan request, 12 bytes, from a command request on the same port, which has
  // at least 42.
  for (const Received& r : received_)
    if (r.port == 1757 && r.bytes.size() == 12) ++n;
  return n;
}

void FakeDevices::run() {
  const char* ns = std::getenv("LANVO_LAB_DEVICE_NS");
  int nsFd = ns ? open(("/var/run/netns/" + std::string(ns)).c_str(), O_RDONLY | O_CLOEXEC) : -1;
  // setns() moves just the calling thread, and a socket belongs to the namespace it was created
  // in. So the sockets are opened after this call and on this thread, while the test itself stays
  // where it was.
  if (nsFd < 0 || setns(nsFd, CLONE_NEWNET) != 0) {
    ready_ = -1;
    return;
  }
  close(nsFd);
  const std::uint16_t ports[3] = {1757, 1759, 1760};
  pollfd fds[3];
  for (int i = 0; i < 3; ++i) {
    fds[i] = {bound(ports[i]), POLLIN, 0};
    if (fds[i].fd < 0) {
      ready_ = -1;
      return;
    }
  }
  ready_ = 1;
  std::vector<unsigned char> buf(70000);
  while (!stop_) {
    if (poll(fds, 3, 50) <= 0) continue;
    for (int i = 0; i < 3; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      ssize_t n = recvfrom(fds[i].fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from),
                           &fromLength);
      if (n < 0) continue;
      Bytes d(buf.begin(), buf.begin() + n);
      std::vector<Bytes> answers;
      std::optional<Bytes> reply;
      {
        std::lock_guard<std::mutex> g(mu_);
        // Recorded before any answer is sent, so a test that has its reply also finds the request.
        received_.push_back({ports[i], d});
        if (ports[i] == 1757 && n == 12 && scan_) {
          std::uint32_t id;
          std::memcpy(&id, d.data() + 4, 4);
          answers = scan_(id);
          // Answers go to the port named in the request, high byte first, not to the port it was
          // sent from.
          from.sin_port = htons(static_cast<std::uint16_t>(d[10] << 8 | d[11]));
          if (broadcast_) from.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        } else if (ports[i] == 1757 && n >= 42 && request_) {
          reply = request_(d);
          from.sin_port = htons(static_cast<std::uint16_t>(d[16 + 10] << 8 | d[16 + 11]));
        }
      }
      if (reply) answers.push_back(*reply);
      for (const Bytes& a : answers)
        sendto(fds[i].fd, a.data(), a.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
  }
  for (auto& p : fds) close(p.fd);
}

}  // namespace discovery_test
