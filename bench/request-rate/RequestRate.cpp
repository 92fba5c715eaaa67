// Request rate of ZebClient against one simulated device in the lab (scripts/lab): (a)
// sequential request-reply round trips compared with a raw TCP ping-pong of the same request
// bytes, (b) pipelined requests with a window of outstanding ones kept full from the reply
// callback. Last line: "requests: sequential R1/s (raw R0/s, ratio X), pipelined P/s".
//
//   bench-request-rate [DEVICE_IP] [SECONDS]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "bench/BenchFigure.h"
#include "protocol/connection/ZebClient.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"

namespace {

using Clock = std::chrono::steady_clock;
// The raw run spells the same value out as bytes 4 to 7 of its request (00 2F 10 30), so a change
// here must be made there too, or the two rates compare different requests.
constexpr unsigned long kLiveCheck = 0x002F1030;
constexpr int kWindow = 200;  // below 256: sequence numbers of one command stay distinct

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// TCP may deliver a reply in pieces, so this keeps reading until n bytes are in. A closed
// connection (0) or an error (-1) gives false; n = 0 succeeds without touching the socket, which
// suits a reply that is only its 4-byte header.
bool readFully(int fd, unsigned char* p, int n) {
  while (n > 0) {
    ssize_t got = ::recv(fd, p, static_cast<size_t>(n), 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<int>(got);
  }
  return true;
}

// The same 20 request bytes the library sends, answered by the device over a plain socket.
double rawRate(const char* ip, double duration) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(1756);
  inet_pton(AF_INET, ip, &to.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    std::perror("raw connect");
    return 0;
  }
  int one = 1;
  // Keeps Nagle's algorithm from holding back a small request while earlier data is
  // unacknowledged, which would add waiting time to the round trip.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  unsigned char request[20] = {3, 0, 0, 20, 0x00, 0x2F, 0x10, 0x30, 0, 1,
                               0, 0, 0, 0,  0,    0,    0,    0,    0, 0};
  unsigned char reply[65536];
  long count = 0;
  const auto start = Clock::now();
  while (seconds(start) < duration) {
    // Only the low byte of the running number is sent: the first request carries 1, the 255th
    // carries 255 and the 256th wraps to 0.
    request[9] = static_cast<unsigned char>(count + 1);
    if (::send(fd, request, sizeof request, 0) != sizeof request) break;
    if (!readFully(fd, reply, 4)) break;
    // Bytes 2 and 3 are the big-endian length of the whole frame, header included: 0 and 20 mean
    // 16 more bytes to read. The largest value, 65535, fits the buffer; one below 4 would make the
    // remaining count negative, so it ends the run.
    const int length = (reply[2] << 8) | reply[3];
    if (length < 4 || !readFully(fd, reply + 4, length - 4)) break;
    ++count;
  }
  const double rate = count / seconds(start);
  ::close(fd);
  return rate;
}

// The next request starts only when the call before it has returned, so one at most is
// outstanding, as in the raw loop. Both loops also read the clock once per pass, which keeps that
// cost out of the comparison.
double sequentialRate(zebplus::ZebClient& client, double duration) {
  zebplus::ZebOutputStream none;
  zebplus::ZebInputStream reply;
  long count = 0;
  const auto start = Clock::now();
  while (seconds(start) < duration) {
    client.sendRequestSync(0, kLiveCheck, none, reply);
    ++count;
  }
  return count / seconds(start);
}

struct Pipeline {
  zebplus::ZebClient* client = nullptr;
  long total = 0;
  // Slots claimed so far. fetch_add returns the old value, so with a total of 300,000 the caller
  // that gets 299,999 sends the last request and the next one gets 300,000 and sends nothing.
  std::atomic<long> sent{0};
  std::atomic<long> done{0};
  std::atomic<long> errors{0};
  std::mutex mu;
  std::condition_variable cv;

  // Each reply sends at most one replacement, which keeps the window at the size pipelinedRate
  // opened it with until the slots run out. A reply with an error code still counts as done, so
  // errors do not hold up the end of the run.
  static void onReply(void* ctx, const zebplus::ZebHeader& h, zebplus::ZebInputStream&) {
    auto* p = static_cast<Pipeline*>(ctx);
    if (h.errorCode != 0) ++p->errors;
    if (p->sent.fetch_add(1) < p->total)
      p->client->sendRequest(0, kLiveCheck, &Pipeline::onReply, p);
    else --p->sent;
    if (++p->done == p->total) {
      // The count changes outside the mutex, so without this lock the notification could fall
      // between the waiter's check and its sleep and be lost.
      std::lock_guard<std::mutex> g(p->mu);
      p->cv.notify_all();
    }
  }
};

double pipelinedRate(zebplus::ZebClient& client, long total, long& errors) {
  Pipeline p;
  p.client = &client;
  p.total = total;
  const auto start = Clock::now();
  // The window test must come first: the other way round, the pass that ends the loop would claim
  // a slot without sending, and done would stay one short of the total.
  for (int i = 0; i < kWindow && p.sent.fetch_add(1) < total; ++i)
    client.sendRequest(0, kLiveCheck, &Pipeline::onReply, &p);
  {
    std::unique_lock<std::mutex> g(p.mu);
    p.cv.wait_for(g, std::chrono::seconds(120), [&] { return p.done.load() >= total; });
  }
  errors = p.errors;
  return p.done / seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const char* ip = argc > 1 ? argv[1] : "10.77.1.1";
  const double duration = argc > 2 ? std::atof(argv[2]) : 3.0;
  const std::string url = std::string("zebp://") + ip;
  zebplus::ZebClient client(url.c_str(), 0, 1);
  zebplus::ZebOutputStream none;
  zebplus::ZebInputStream warm;
  client.sendRequestSync(0, kLiveCheck, none, warm);  // connect and register first

  const double raw = rawRate(ip, duration);
  const double sequential = sequentialRate(client, duration);
  long errors = 0;
  // This run has a fixed number of requests, so the SECONDS argument sets the length of the raw
  // and sequential runs only.
  const double pipelined = pipelinedRate(client, 300000, errors);
  std::printf("pipelined errors: %ld\n", errors);
  bench::printFigure("sequential", sequential, "/s", bench::Better::kHigher);
  bench::printFigure("raw", raw, "/s", bench::Better::kHigher);
  // The raw rate is 0 when its connection failed; the ratio is then given as 0 instead of dividing
  // by it.
  bench::printFigure("ratio", raw > 0 ? sequential / raw : 0.0, "x", bench::Better::kHigher);
  bench::printFigure("pipelined", pipelined, "/s", bench::Better::kHigher);
  bench::printFigure("pipelined-errors", static_cast<double>(errors), "errors",
                     bench::Better::kLower, "= 0");
  std::printf("requests: sequential %.0f/s (raw %.0f/s, ratio %.2f), pipelined %.0f/s\n",
              sequential, raw, raw > 0 ? sequential / raw : 0.0, pipelined);
  return errors == 0 ? 0 : 1;
}
