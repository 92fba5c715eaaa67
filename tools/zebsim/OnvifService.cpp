/*
 * Answers WS-Discovery probes for the ONVIF devices in the table over one shared UDP socket.
 * open() joins the group and gives the socket to the event loop; a readable event drains it in
 * readAll(), and onDatagram() turns a new probe into one timer per answering device, whose
 * callback builds the answer and sends it from that device's address. Hello and Bye use the same
 * sender without a timer. Without an ONVIF device open() creates no sender, and announcements then
 * do nothing.
 */
#include "tools/zebsim/OnvifService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "tools/zebsim/OnvifMessages.h"

namespace zebsim {

using nlohmann::json;

OnvifService::OnvifService(EventLoop& loop, DeviceTable& devices, EventLog& log, bool setSource,
                           int interfaceIndex, bool ownLinks, uint32_t seed)
    : loop_(loop),
      devices_(devices),
      log_(log),
      setSource_(setSource),
      interfaceIndex_(interfaceIndex),
      ownLinks_(ownLinks),
      rng_(seed) {}

OnvifService::~OnvifService() {
  if (fd_ >= 0) {
    loop_.unwatch(fd_);
    ::close(fd_);
  }
}

bool OnvifService::open(std::string& error) {
  bool any = false;
  for (size_t i = 0; i < devices_.size(); ++i) any = any || devices_.at(i).speaksOnvif();
  // A fleet without ONVIF devices is a success that leaves port 3702 unbound and sender_ null.
  if (!any) return true;
  fd_ = openUdpSocket(kWsDiscoveryPort, error);
  if (fd_ < 0) return false;
  ip_mreqn group{};
  group.imr_multiaddr.s_addr = htonl(kWsDiscoveryGroup);
  group.imr_ifindex = interfaceIndex_;
  if (setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
    error = std::string("joining the WS-Discovery group: ") + std::strerror(errno);
    return false;
  }
  int off = 0, ttl = 1;
  // Loop off keeps the simulator's own Hello and Bye from being delivered back to this host; a TTL
  // of 1 keeps them on the local link.
  setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof off);
  setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  if (interfaceIndex_ > 0) {
    ip_mreqn out{};
    out.imr_ifindex = interfaceIndex_;
    setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out);
  }
  sender_ = std::make_unique<UdpSender>(fd_, setSource_, interfaceIndex_);
  loop_.watch(fd_, EPOLLIN, [this](uint32_t) { readAll(); });
  return true;
}

void OnvifService::readAll() {
  // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut. The bytes
  // are copied into a string before onDatagram() sees them, so the next read may overwrite the
  // buffer.
  static char buf[65536];
  for (;;) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n =
        recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) break;
    onDatagram(std::string(buf, size_t(n)), ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
  }
  if (sender_) sender_->flush();
}

void OnvifService::onDatagram(const std::string& text, uint32_t from, uint16_t fromPort) {
  auto probe = readProbe(text);
  if (!probe) return;  // announcements of others, answers: nothing for a device to do
  const bool repeat = answered_.count(probe->messageId) > 0;
  int devices = 0;
  if (!repeat && probe->wantsDevice) {
    answered_.insert(probe->messageId);
    answeredOrder_.push_back(probe->messageId);
    // The set finds a MessageID, the deque remembers its age; both must change together. The 257th
    // id pushes out the oldest, which would then count as new again.
    if (answeredOrder_.size() > 256) {
      answered_.erase(answeredOrder_.front());
      answeredOrder_.pop_front();
    }
    std::string firstEndpoint;
    for (size_t i = 0; i < devices_.size(); ++i)
      if (devices_.at(i).speaksOnvif()) {
        firstEndpoint = onvifEndpoint(devices_.at(i));
        break;
      }
    std::uniform_int_distribution<int> delay(0, kMaxAnswerDelayMs);
    for (size_t i = 0; i < devices_.size(); ++i) {
      const Device& d = devices_.at(i);
      // A silent device is left out when the probe arrives, so `devices` counts the answers
      // scheduled, not those sent.
      if (!d.speaksOnvif() || loop_.now() < d.silentUntil) continue;
      ++devices;
      const std::string id = probe->messageId;
      // A forger answers after the honest devices: the first address to answer for an
      // endpoint keeps it in a scan window.
      const int wait = d.onvifHostile == "forged" ? kMaxAnswerDelayMs + 100 : delay(rng_);
      // The callback keeps the index and looks the device up again, so the answer shows its state
      // when the timer fires. With a delay of 0 to 500 ms for the others, a forger's 600 ms always
      // comes last.
      loop_.after(wait, [this, i, id, from, fromPort, firstEndpoint] {
        const Device& d = devices_.at(i);
        std::string answer = d.onvifHostile.empty()
                                 ? probeMatch(d, id, rng_)
                                 : hostileProbeMatch(d, d.onvifHostile, id, firstEndpoint, rng_);
        sender_->queue(d.ip, from, fromPort, std::vector<uint8_t>(answer.begin(), answer.end()),
                       devices_.link(i));
        sender_->flush();
      });
    }
  }
  log_.write({{"kind", "onvif-probe"},
              {"from", formatIp(from)},
              {"from_port", fromPort},
              {"message_id", probe->messageId},
              {"repeat", repeat},
              {"wants_device", probe->wantsDevice},
              {"devices", devices}},
             loop_.now());
}

void OnvifService::announce(bool hello) {
  if (!sender_) return;
  int count = 0;
  for (size_t i = 0; i < devices_.size(); ++i) {
    const Device& d = devices_.at(i);
    if (!d.speaksOnvif()) continue;
    std::string m = hello ? helloMessage(d, rng_) : byeMessage(d, rng_);
    // Group and port are passed in host byte order; the sender converts them.
    sender_->queue(d.ip, kWsDiscoveryGroup, kWsDiscoveryPort,
                   std::vector<uint8_t>(m.begin(), m.end()), devices_.link(i));
    ++count;
  }
  sender_->flush();
  log_.write({{"kind", hello ? "onvif-hello" : "onvif-bye"}, {"devices", count}}, loop_.now());
}

void OnvifService::hello() { announce(true); }
void OnvifService::goodbye() { announce(false); }

}  // namespace zebsim
