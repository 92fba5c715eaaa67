/*
 * Sends hand-built datagrams and TPKT packets over plain sockets and reads back what the devices
 * answer and log. The builders append fields in network byte order to a byte vector, which a probe
 * then sends; addresses and ports stay in host order until they enter a socket structure. Waiting
 * functions fix a deadline on the steady clock and poll for the time that remains. TcpProbe keeps
 * received bytes that do not yet form a packet in a buffer shared by its two reading methods. The
 * log functions read the whole file again on each call, so they need no state between calls.
 */
#include "tests/zebsim/LabClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tools/zebsim/Md5.h"

namespace labclient {

namespace {

// The steady clock keeps deadlines right when the wall clock is changed.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

void put32(Bytes& b, uint32_t v) {
  put16(b, uint16_t(v >> 16));
  put16(b, uint16_t(v));
}

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

}  // namespace

// Separators may stand between byte pairs but not inside one: "02-4c" gives 02 4c. A single digit
// left at the end is ignored, and std::stoi throws on text that is not hex.
Bytes hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ' || text[i] == '-' || text[i] == ':') {
      ++i;
      continue;
    }
    out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

std::string toHex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t x : b) {
    s += d[x >> 4];
    s += d[x & 15];
  }
  return s;
}

uint32_t ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return ntohl(a.s_addr);
}

std::string dotted(uint32_t v) {
  in_addr a{htonl(v)};
  char buf[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

UdpProbe::UdpProbe(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // Without this option the kernel refuses to send to a broadcast address.
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Makes recvmsg report the destination address of each datagram, which waitFor stores in
  // Datagram::to.
  setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  // Room for a burst of answers while the test is not reading; the kernel may grant less than
  // asked.
  int big = 8 * 1024 * 1024;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // With port 0 the kernel picks the port during bind, so the real number has to be read back.
  socklen_t len = sizeof a;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

UdpProbe::~UdpProbe() { close(fd_); }

bool UdpProbe::send(uint32_t dst, uint16_t dstPort, const Bytes& bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(dstPort);
  to.sin_addr.s_addr = htonl(dst);
  return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         ssize_t(bytes.size());
}

// Datagrams that `want` refuses are consumed and dropped, so a later call cannot find them.
std::optional<Datagram> UdpProbe::waitFor(int ms,
                                          const std::function<bool(const Datagram&)>& want) {
  int64_t end = nowMs() + ms;
  for (;;) {
    int64_t left = end - nowMs();
    // This check also keeps a negative timeout away from poll, which would then wait without
    // limit.
    if (left <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) continue;
    uint8_t buf[65536];
    char control[256];
    sockaddr_in from{};
    iovec iov{buf, sizeof buf};
    msghdr h{};
    h.msg_name = &from;
    h.msg_namelen = sizeof from;
    h.msg_iov = &iov;
    h.msg_iovlen = 1;
    h.msg_control = control;
    h.msg_controllen = sizeof control;
    // A datagram can be discarded after poll has reported it, and a blocking read would then
    // overrun the deadline.
    ssize_t n = recvmsg(fd_, &h, MSG_DONTWAIT);
    if (n < 0) continue;
    Datagram d;
    d.from = ntohl(from.sin_addr.s_addr);
    d.fromPort = ntohs(from.sin_port);
    for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        // Copied out, because the control data need not be aligned for in_pktinfo.
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        d.to = ntohl(info.ipi_addr.s_addr);
      }
    }
    d.bytes.assign(buf, buf + n);
    if (want(d)) return d;
  }
}

std::vector<Datagram> UdpProbe::collect(int ms) {
  std::vector<Datagram> all;
  // The predicate refuses each datagram, so waitFor runs for the full time and the list keeps the
  // order of arrival.
  waitFor(ms, [&](const Datagram& d) {
    all.push_back(d);
    return false;
  });
  return all;
}

// A failed connect leaves fd_ at -1, which the other methods check before they use the socket.
TcpProbe::TcpProbe(uint32_t dst, uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(dst);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

TcpProbe::~TcpProbe() {
  if (fd_ >= 0) close(fd_);
}

bool TcpProbe::send(const Bytes& bytes) {
  // MSG_NOSIGNAL turns a write to a closed connection into a false result instead of a SIGPIPE
  // that ends the test program.
  return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

bool TcpProbe::send(const std::string& text) { return send(Bytes(text.begin(), text.end())); }

// Bytes 2-3 hold the total length, prefix included: 03 00 00 14 is a packet of 20 bytes without
// payload. Bytes beyond the packet stay in buffer_ for the next call, and a packet already there
// is returned even when ms is 0.
std::optional<Bytes> TcpProbe::readPacket(int ms) {
  int64_t end = nowMs() + ms;
  for (;;) {
    if (buffer_.size() >= 4) {
      size_t len = size_t(buffer_[2]) << 8 | buffer_[3];
      if (buffer_[0] == 3 && len >= 20 && buffer_.size() >= len) {
        Bytes p(buffer_.begin(), buffer_.begin() + long(len));
        buffer_.erase(buffer_.begin(), buffer_.begin() + long(len));
        return p;
      }
    }
    int64_t left = end - nowMs();
    if (left <= 0 || fd_ < 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) continue;
    uint8_t buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    buffer_.insert(buffer_.end(), buf, buf + n);
  }
}

Bytes TcpProbe::readSome(int ms) {
  // Bytes left over from readPacket go out first, and then there is no wait for more. The clear
  // gives the moved-from buffer a known state.
  Bytes out = std::move(buffer_);
  buffer_.clear();
  pollfd p{fd_, POLLIN, 0};
  if (out.empty() && fd_ >= 0 && poll(&p, 1, ms) > 0) {
    uint8_t buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n > 0) out.assign(buf, buf + n);
  }
  return out;
}

// Read expected data before calling this: pending bytes give false and are not kept. The cause is
// 0 for an orderly close and the errno of recv otherwise, such as ECONNRESET.
bool TcpProbe::closedByPeer(int ms, int* errnoOut) {
  pollfd p{fd_, POLLIN, 0};
  if (fd_ < 0 || poll(&p, 1, ms) <= 0) return false;
  uint8_t buf[4096];
  ssize_t n = recv(fd_, buf, sizeof buf, 0);
  if (errnoOut) *errnoOut = n < 0 ? errno : 0;
  return n <= 0;
}

Bytes scanRequest(uint32_t requestId, uint16_t replyPort) {
  Bytes b = hex("9939a427");
  put32(b, requestId);
  b.push_back(255);
  b.push_back(0);
  put16(b, replyPort);
  return b;
}

Bytes setAddress(const Bytes& mac, uint32_t addr, uint32_t mask, uint32_t gateway) {
  Bytes b = mac;
  put16(b, 0);
  put32(b, addr);
  put32(b, mask);
  put32(b, gateway);
  put32(b, 0);
  return b;
}

Bytes command(const Bytes& mac, uint16_t number, const Bytes& payload) {
  Bytes b = mac;
  put16(b, 0);
  put16(b, number);
  put16(b, uint16_t(payload.size()));
  append(b, payload);
  return b;
}

// The length field counts the 26 bytes from the magic to the MAC plus the body, so a body of 4
// gives 30. The counter goes in twice: its low byte as the sequence and in full after the magic.
Bytes macRequest(const Bytes& mac, uint32_t commandWord, uint32_t counter, uint16_t replyPort,
                 const Bytes& body) {
  Bytes b;
  put32(b, commandWord);
  b.push_back(0);
  b.push_back(uint8_t(counter));
  put16(b, 0);
  put32(b, 0);
  put16(b, 1);
  put16(b, uint16_t(26 + body.size()));
  append(b, hex("4ba5c355"));
  put32(b, counter);
  put16(b, 0);
  put16(b, replyPort);
  put32(b, 1);
  put32(b, 14);
  append(b, mac);
  append(b, body);
  return b;
}

// The 20 bytes are the 4-byte prefix and a 16-byte header; the payload length is written once
// inside the total and once alone.
Bytes tpkt(uint32_t commandWord, uint8_t action, uint8_t sequence, uint16_t clientId,
           const Bytes& payload) {
  Bytes b = {3, 0};
  put16(b, uint16_t(20 + payload.size()));
  put32(b, commandWord);
  b.push_back(action);
  b.push_back(sequence);
  put16(b, clientId);
  put32(b, 0);
  put16(b, 0);
  put16(b, uint16_t(payload.size()));
  append(b, payload);
  return b;
}

Bytes loginPayload(uint8_t method, const std::string& auth) {
  Bytes b;
  put32(b, 0x01000000);
  b.push_back(method);
  // The length has one byte, so auth can have at most 255 characters.
  b.push_back(uint8_t(auth.size()));
  put16(b, 1);
  put16(b, 0xFF03);
  b.insert(b.end(), auth.begin(), auth.end());
  return b;
}

Bytes wide(const std::string& ascii) {
  Bytes b;
  // The cast to uint8_t prevents sign extension of characters above 0x7F. "Hi" becomes 00 48 00 69
  // 00 00.
  for (char c : ascii) put16(b, uint8_t(c));
  put16(b, 0);
  return b;
}

std::string md5Hex(const std::string& text) { return zebsim::md5Hex(text); }

// This and the readers below index without checks and need the 20 bytes that readPacket
// guarantees.
uint32_t commandOf(const Bytes& p) {
  return uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
}
uint8_t actionOf(const Bytes& p) { return p[8]; }
uint8_t sequenceOf(const Bytes& p) { return p[9]; }
uint16_t clientIdOf(const Bytes& p) { return uint16_t(p[10] << 8 | p[11]); }
Bytes payloadOf(const Bytes& p) { return Bytes(p.begin() + 20, p.end()); }

std::string simLogText() {
  const char* path = std::getenv("LANVO_LAB_SIM_LOG");
  if (!path) return {};
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<nlohmann::json> simLog() {
  std::vector<nlohmann::json> out;
  std::istringstream lines(simLogText());
  for (std::string line; std::getline(lines, line);) {
    // Parsing without exceptions skips a line that is still being written; the next read of the
    // log can pick it up whole.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(j);
  }
  return out;
}

// The search starts at the top of the log, so entries from earlier tests match too; `want` must
// name something unique. The log is read at least once, even when ms is 0.
std::optional<nlohmann::json> waitForLog(int ms,
                                         const std::function<bool(const nlohmann::json&)>& want) {
  int64_t end = nowMs() + ms;
  do {
    for (const auto& j : simLog())
      if (want(j)) return j;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (nowMs() < end);
  return std::nullopt;
}

bool inLab() { return std::getenv("LANVO_LAB_CLIENT_NS") != nullptr; }

}  // namespace labclient
