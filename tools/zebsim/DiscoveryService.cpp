/*
 * Turns received datagrams into queued answers, timed device changes and log events. The loop
 * calls readAll for a readable socket; it drains the socket, hands the datagrams to the handler
 * for that port, then calls send once for the batch. Answers, immediate or delayed, go into
 * paced_, which send empties at once or paceStep empties in bursts. New addresses from
 * set-address, DHCP and the pool meet in takeAddress, which changes them through the device table.
 * open has to succeed before answers can leave, since it creates the sender.
 */
#include "tools/zebsim/DiscoveryService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tools/zebsim/SnapshotJpeg.h"

namespace zebsim {

using nlohmann::json;

namespace {

enum Which { kScan, kGroup, kSetAddress, kCommand };

std::string hex32(uint32_t v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

// Accepts only masks whose one bits are contiguous from the top. mask - 1 turns the zeros below
// the lowest one bit into ones: 0xFFFF0000 | 0xFFFEFFFF gives all ones and passes, while
// 0xFF00FF00 | 0xFF00FEFF gives 0xFF00FFFF and fails.
bool validMask(uint32_t mask) { return (mask | (mask - 1)) == 0xFFFFFFFF || mask == 0; }

bool usableAddress(uint32_t ip) { return ip != 0 && ip < 0xE0000000 && (ip >> 24) != 127; }

}  // namespace

DiscoveryService::DiscoveryService(EventLoop& loop, DeviceTable& devices, EventLog& log,
                                   DiscoveryOptions options)
    : loop_(loop),
      devices_(devices),
      log_(log),
      options_(options),
      rng_(options.seed),
      nextPoolAddress_(options.poolFirst) {}

// A descriptor still at -1 was never opened, so this also cleans up after an open that stopped
// halfway.
DiscoveryService::~DiscoveryService() {
  for (int fd : {scanFd_, groupFd_, setFd_, commandFd_}) {
    if (fd < 0) continue;
    loop_.unwatch(fd);
    close(fd);
  }
}

// Opens all four sockets before watching any of them, so a failure on a later port leaves no
// handler registered for an earlier one. Descriptors opened up to that point stay in the members
// and are closed by the destructor.
bool DiscoveryService::open(std::string& error) {
  scanFd_ = openUdpSocket(kScanPort, error);
  if (scanFd_ < 0) return false;
  groupFd_ = openUdpSocket(kMulticastScanPort, error);
  if (groupFd_ < 0) return false;
  ip_mreqn group{};
  group.imr_multiaddr.s_addr = htonl(kScanGroup);
  group.imr_ifindex = options_.interfaceIndex;
  if (setsockopt(groupFd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
    error = std::string("joining the scan group: ") + std::strerror(errno);
    return false;
  }
  setFd_ = openUdpSocket(kSetAddressPort, error);
  if (setFd_ < 0) return false;
  commandFd_ = openUdpSocket(kCommandPort, error);
  if (commandFd_ < 0) return false;
  // Answers leave through the scan socket, so the sender can only be created once that socket
  // exists.
  sender_ = std::make_unique<UdpSender>(scanFd_, options_.setSource, options_.interfaceIndex);
  loop_.watch(scanFd_, EPOLLIN, [this](uint32_t) { readAll(scanFd_, kScan); });
  loop_.watch(groupFd_, EPOLLIN, [this](uint32_t) { readAll(groupFd_, kGroup); });
  loop_.watch(setFd_, EPOLLIN, [this](uint32_t) { readAll(setFd_, kSetAddress); });
  loop_.watch(commandFd_, EPOLLIN, [this](uint32_t) { readAll(commandFd_, kCommand); });
  if (options_.dhcpServer) {
    dhcp_ = std::make_unique<DhcpClient>(
        loop_,
        [this](size_t i, const DhcpReply& ack) {
          const Device& d = devices_.at(i);
          // An ACK without a subnet mask has mask 0 here; the device then keeps the mask it had.
          takeAddress(i, ack.yiaddr, ack.mask ? ack.mask : d.mask, ack.router, "dhcp");
          devices_.at(i).dhcp = true;
          devices_.changed(i);
        },
        [this](size_t i, const std::string& why) {
          log_.write(
              {{"kind", "dhcp-failed"}, {"mac", formatMac(devices_.at(i).mac)}, {"reason", why}},
              loop_.now());
        });
    if (!dhcp_->open(error)) return false;
  }
  return true;
}

// Reads until recvmsg fails, which with MSG_DONTWAIT is also how an emptied socket shows. The
// message header is rebuilt on each pass because recvmsg overwrites its length fields.
void DiscoveryService::readAll(int fd, int which) {
  uint8_t buf[65536];
  char control[CMSG_SPACE(sizeof(in_pktinfo))];
  for (;;) {
    sockaddr_in from{};
    iovec iov{buf, sizeof buf};
    msghdr h{};
    h.msg_name = &from;
    h.msg_namelen = sizeof from;
    h.msg_iov = &iov;
    h.msg_iovlen = 1;
    h.msg_control = control;
    h.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd, &h, MSG_DONTWAIT);
    if (n < 0) break;
    // Stays 0 when no packet info arrives, and onScanDatagram treats a destination of 0 as
    // addressed to everyone.
    uint32_t to = 0;
    int ingress = 0;
    bool broadcast = false;  // to no local address: broadcast or multicast
    for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        to = ntohl(info.ipi_addr.s_addr);
        ingress = info.ipi_ifindex;
        // ipi_addr is the destination in the IP header and ipi_spec_dst the local address that
        // received it. They agree for a datagram sent to one of our addresses and differ for
        // broadcast or multicast.
        broadcast = info.ipi_addr.s_addr != info.ipi_spec_dst.s_addr;
      }
    }
    // Without this, one broadcast scan would be handled once per device link, and each device
    // would answer it many times.
    if (options_.ownLinks && broadcast && ingress != options_.interfaceIndex) continue;
    std::span<const uint8_t> bytes(buf, size_t(n));
    uint32_t src = ntohl(from.sin_addr.s_addr);
    uint16_t srcPort = ntohs(from.sin_port);
    switch (which) {
      case kScan: onScanDatagram(bytes, src, srcPort, to, false); break;
      case kGroup: onScanDatagram(bytes, src, srcPort, to, true); break;
      case kSetAddress: onSetAddressDatagram(bytes, src); break;
      case kCommand: onCommandDatagram(bytes, src); break;
    }
  }
  // Sending once after the whole batch lets the answers to several datagrams share one flush.
  send();
}

void DiscoveryService::onScanDatagram(std::span<const uint8_t> bytes, uint32_t from,
                                      uint16_t fromPort, uint32_t to, bool multicast) {
  json ev = {{"from", formatIp(from)},
             {"from_port", fromPort},
             {"to", formatIp(to)},
             {"hex", EventLog::hex(bytes)}};
  if (auto req = decodeScanRequest(bytes)) {
    // A request that names no reply port is answered to the port it came from.
    if (req->replyPort == 0) req->replyPort = fromPort;
    // A scan sent to one address reaches only the devices there; broadcasts reach all.
    bool everyone = multicast || to == 0 || to == 0xFFFFFFFF || (to & 0xFF) == 0xFF;
    int answered = 0, silentCount = 0;
    for (size_t i = 0; i < devices_.size(); ++i) {
      const Device& d = devices_.at(i);
      if (!everyone && d.ip != to) continue;
      if (silent(d)) {
        ++silentCount;
        continue;
      }
      if (d.answers == AnswerSet::None) continue;
      ++answered;
      if (d.answerDelayMs > 0) {
        // The timer runs after this handler has returned, so it needs its own copy of the request.
        // It also calls send itself, as no readAll pass follows it.
        ScanRequest copy = *req;
        loop_.after(d.answerDelayMs, [this, i, copy, from, multicast] {
          answerScan(i, copy, from, multicast);
          send();
        });
      } else {
        answerScan(i, *req, from, multicast);
      }
    }
    ev.update({{"kind", multicast ? "scan-multicast" : "scan"},
               {"request_id", hex32(req->requestId)},
               {"param1", req->param1},
               {"param2", req->param2},
               {"reply_port", req->replyPort},
               {"devices", answered},
               {"silent", silentCount}});
    log_.write(ev, loop_.now());
    return;
  }
  // Requests by MAC share the scan port, so they are tried once the scan decoder has refused the
  // datagram. The multicast group carries scans only.
  if (!multicast) {
    if (auto req = decodeMacRequest(bytes)) {
      int acting = 0;
      for (size_t i : devices_.byMac(req->mac)) {
        const Device& d = devices_.at(i);
        if (silent(d) || d.ignoreCommands) continue;
        ++acting;
        answerMacRequest(i, *req, from);
      }
      const auto& h = req->frame.header;
      ev.update({{"kind", "mac-request"},
                 {"mac", formatMac(req->mac)},
                 {"command", hex32(h.command)},
                 {"sequence", h.sequence},
                 {"session_id", h.sessionId},
                 {"num", h.num},
                 {"payload_length", h.payloadLength},
                 {"counter", req->counter},
                 {"reply_port", req->replyPort},
                 {"payload_hex", EventLog::hex(req->body)},
                 {"devices", acting}});
      log_.write(ev, loop_.now());
      return;
    }
  }
  ev["kind"] = "unknown-datagram";
  ev["port"] = multicast ? kMulticastScanPort : kScanPort;
  log_.write(ev, loop_.now());
}

void DiscoveryService::answerScan(size_t i, const ScanRequest& req, uint32_t from, bool multicast) {
  const Device& d = devices_.at(i);
  uint32_t dst = from;
  if (d.broadcast == BroadcastMode::Always ||
      (d.broadcast == BroadcastMode::Auto && !d.sameSubnet(from)))
    dst = multicast ? kScanGroup : 0xFFFFFFFF;
  // A draw from 0 to 99 is compared with the loss percentage: 0 loses nothing, 25 loses draws 0 to
  // 24, 100 loses everything. The generator is seeded from the options, so the same sequence of
  // draws can be repeated.
  std::uniform_int_distribution<int> pct(0, 99);
  bool binary =
      (d.answers == AnswerSet::Both || d.answers == AnswerSet::Binary) && d.zebPort == 1756;
  bool xml = d.answers == AnswerSet::Both || d.answers == AnswerSet::Xml;
  auto queueXml = [&] {
    if (!xml || pct(rng_) < d.dropXmlPct) return;
    const std::string& text = devices_.xml(i);
    paced_.push_back({d.ip, dst, req.replyPort, std::vector<uint8_t>(text.begin(), text.end()),
                      devices_.link(i)});
  };
  if (xml && d.xmlFirst) queueXml();
  if (binary) {
    uint32_t id = d.foreignRequestId ? req.requestId ^ 0xA5A5A5A5u : req.requestId;
    // Sends one answer plus the extra copies, so duplicates = 2 gives three. Each copy has its own
    // loss draw.
    for (int k = 0; k <= d.duplicates; ++k) {
      if (pct(rng_) < d.dropBinaryPct) continue;
      paced_.push_back({d.ip, dst, req.replyPort, encodeBinaryAnswer(d, id), devices_.link(i)});
    }
  }
  if (xml && !d.xmlFirst) queueXml();
}

// Only a snapshot command to a device with snapshots enabled gets a picture; any other command, or
// a device without them, gets an error reply with the configured code. The frame counter is shared
// by all devices, so one device's numbers can have gaps.
void DiscoveryService::answerMacRequest(size_t i, const MacRequest& req, uint32_t from) {
  Device& d = devices_.at(i);
  const auto& h = req.frame.header;
  ZebFrameHeader reply = replyHeader(h, kReply, 0);
  std::vector<uint8_t> payload;
  if (h.command == kCmdSnapshot && d.snapshot) {
    payload = snapshotPayload(kSnapshotWidth, kSnapshotHeight, ++snapshotFrame_, snapshotJpeg());
  } else {
    reply.actionByte = kErrorReply;
    payload = errorPayload(d.macRequestError);
  }
  uint32_t dst = d.sameSubnet(from) ? from : 0xFFFFFFFF;
  auto datagram = encodeDatagram(reply, payload);
  const int link = devices_.link(i);
  if (d.macRequestDelayMs <= 0) {
    paced_.push_back({d.ip, dst, req.replyPort, std::move(datagram), link});
    return;
  }
  // Source address, port and delay are copied now, so a late reply still carries the address the
  // device had when the request arrived, even if it has moved since.
  const uint32_t source = d.ip;
  const uint16_t port = req.replyPort;
  const std::string mac = formatMac(d.mac);
  const int delay = d.macRequestDelayMs;
  loop_.after(delay, [this, source, dst, port, link, mac, delay, datagram = std::move(datagram)] {
    paced_.push_back({source, dst, port, datagram, link});
    send();
    // A test awaits the late reply instead of guessing when it left.
    log_.write({{"kind", "mac-reply"}, {"mac", mac}, {"delay_ms", delay}}, loop_.now());
  });
}

void DiscoveryService::onSetAddressDatagram(std::span<const uint8_t> bytes, uint32_t from) {
  json ev = {{"kind", "set-address"}, {"from", formatIp(from)}, {"hex", EventLog::hex(bytes)}};
  auto s = decodeSetAddress(bytes);
  if (!s) {
    ev["malformed"] = true;
    log_.write(ev, loop_.now());
    return;
  }
  bool acceptable = usableAddress(s->ip) && validMask(s->mask) && s->ip != (s->ip | ~s->mask);
  int acting = 0;
  json ignored = json::array();
  if (acceptable) {
    for (size_t i : devices_.byMac(s->mac)) {
      const Device& d = devices_.at(i);
      if (silent(d) || d.ignoreSetAddress) {
        ignored.push_back(formatMac(d.mac));
        continue;
      }
      ++acting;
      // A device may take another address than the one sent (a third address).
      uint32_t ip = d.takeIp ? d.takeIp : s->ip, mask = s->mask, gateway = s->gateway;
      // The values are captured, not the decoded message, which is gone when the timer fires. The
      // log event below is therefore written before the address changes; takeAddress logs the
      // change itself.
      loop_.after(d.setAddressDelayMs, [this, i, ip, mask, gateway] {
        takeAddress(i, ip, mask, gateway, "set-address");
        Device& dev = devices_.at(i);
        dev.dhcp = false;
        devices_.changed(i);
        if (dev.rebootMs > 0) {
          // Silence and the restart report start at the same moment, so the report is seen only
          // for the time by which it outlasts the silence: rebootMs 2000 with reportZeroIpMs 5000
          // leaves about three seconds of scan answers showing 0.0.0.0.
          dev.silentUntil = loop_.now() + dev.rebootMs;
          log_.write(
              {{"kind", "rebooting"}, {"mac", formatMac(dev.mac)}, {"silent_ms", dev.rebootMs}},
              loop_.now());
        }
        reportRestart(i);
      });
    }
  }
  // "accepted" speaks only of the values sent; it can be true with "devices" at 0 when no device
  // has the MAC or those that do ignored the datagram.
  ev.update({{"mac", formatMac(s->mac)},
             {"ip", formatIp(s->ip)},
             {"mask", formatIp(s->mask)},
             {"gateway", formatIp(s->gateway)},
             {"accepted", acceptable},
             {"devices", acting}});
  if (!ignored.empty()) ev["ignored_by"] = ignored;
  log_.write(ev, loop_.now());
}

void DiscoveryService::onCommandDatagram(std::span<const uint8_t> bytes, uint32_t from) {
  json ev = {{"kind", "command"}, {"from", formatIp(from)}, {"hex", EventLog::hex(bytes)}};
  auto c = decodeCommand(bytes);
  if (!c) {
    ev["malformed"] = true;
    log_.write(ev, loop_.now());
    return;
  }
  ev.update({{"mac", formatMac(c->mac)},
             {"command", c->command},
             {"payload_hex", EventLog::hex(c->payload)}});
  // A four-byte payload is also logged as a big-endian number: 00 00 01 02 gives 258.
  if (c->payload.size() == 4)
    ev["value"] = uint32_t(c->payload[0]) << 24 | uint32_t(c->payload[1]) << 16 |
                  uint32_t(c->payload[2]) << 8 | c->payload[3];
  int acting = 0;
  for (size_t i : devices_.byMac(c->mac)) {
    Device& d = devices_.at(i);
    if (silent(d) || d.ignoreCommands) continue;
    // Counts the devices that received the command, including one with an unknown number that
    // changes nothing.
    ++acting;
    if (c->command == 0) {
      ++d.blinks;
    } else if (c->command == 1) {
      loop_.after(d.dhcpDelayMs, [this, i] { startDhcp(i); });
    }
  }
  ev["action"] = c->command == 0 ? "led" : c->command == 1 ? "dhcp" : "unknown";
  ev["devices"] = acting;
  log_.write(ev, loop_.now());
}

void DiscoveryService::startDhcp(size_t i) {
  Device& d = devices_.at(i);
  if (dhcp_) {
    dhcp_->start(i, d.mac, d.name);
    return;
  }
  // No DHCP server in this lab: hand out the next free pool address.
  uint32_t span = options_.poolLast - options_.poolFirst + 1;
  for (uint32_t k = 0; k < span; ++k) {
    uint32_t ip = nextPoolAddress_;
    nextPoolAddress_ =
        nextPoolAddress_ == options_.poolLast ? options_.poolFirst : nextPoolAddress_ + 1;
    bool used = false;
    for (size_t j = 0; j < devices_.size() && !used; ++j) used = devices_.at(j).ip == ip;
    if (used) continue;
    takeAddress(i, ip, options_.poolMask, options_.poolGateway, "pool");
    d.dhcp = true;
    devices_.changed(i);
    return;
  }
  log_.write({{"kind", "dhcp-failed"}, {"mac", formatMac(d.mac)}, {"reason", "pool exhausted"}},
             loop_.now());
}

void DiscoveryService::reportRestart(size_t i) {
  Device& d = devices_.at(i);
  // The zero-address report wins when both durations are set.
  const int ms = d.reportZeroIpMs > 0 ? d.reportZeroIpMs : d.reportLinkLocalMs;
  if (ms <= 0) return;
  // A link-local fallback as such devices pick it: 169.254.x.y from the MAC's last bytes,
  // never .0 or .255 in the third byte.
  const uint32_t linkLocal = 0xA9FE0000u | uint32_t(1 + d.mac[4] % 254) << 8 | d.mac[5];
  d.restartIp = d.reportZeroIpMs > 0 ? 0u : linkLocal;
  // The cached XML still shows the previous address; it has to be dropped here and again when the
  // report ends.
  devices_.changed(i);
  log_.write({{"kind", "restart-report"},
              {"mac", formatMac(d.mac)},
              {"reported_ip", formatIp(*d.restartIp)},
              {"ms", ms}},
             loop_.now());
  loop_.after(ms, [this, i] {
    Device& dev = devices_.at(i);
    dev.restartIp.reset();
    devices_.changed(i);
    log_.write(
        {{"kind", "restart-report-ended"}, {"mac", formatMac(dev.mac)}, {"ip", formatIp(dev.ip)}},
        loop_.now());
  });
}

void DiscoveryService::takeAddress(size_t i, uint32_t ip, uint32_t mask, uint32_t gateway,
                                   const char* how) {
  std::string error;
  const Device& d = devices_.at(i);
  // Built before setAddress runs, because d refers to the live device and old_ip would otherwise
  // show the new address.
  json ev = {{"kind", "address-taken"},     {"mac", formatMac(d.mac)}, {"via", how},
             {"old_ip", formatIp(d.ip)},    {"ip", formatIp(ip)},      {"mask", formatIp(mask)},
             {"gateway", formatIp(gateway)}};
  // On failure the device keeps its old address; the event still names the one that was wanted,
  // with the error beside it.
  if (!devices_.setAddress(i, ip, mask, gateway, error)) ev["error"] = error;
  log_.write(ev, loop_.now());
}

void DiscoveryService::send() {
  if (paced_.empty()) return;
  if (options_.paceMs <= 0) {
    for (auto& p : paced_) sender_->queue(p.src, p.dst, p.port, std::move(p.bytes), p.link);
    paced_.clear();
    sender_->flush();
    return;
  }
  // While a paced run is under way its timer picks up newly queued answers. Starting a second run
  // would send bursts faster than paceMs allows.
  if (!pacing_) paceStep();
}

void DiscoveryService::paceStep() {
  // One burst now and the rest in steps, keeping the order of the answers.
  pacing_ = true;
  for (int k = 0; k < options_.paceBurst && !paced_.empty(); ++k) {
    auto& p = paced_.front();
    sender_->queue(p.src, p.dst, p.port, std::move(p.bytes), p.link);
    paced_.pop_front();
  }
  // pacing_ stays true as long as a next step is scheduled. With paceBurst 64, 150 queued answers
  // leave as 64, 64 and 22, and the last step clears the flag so that the next send starts at
  // once.
  sender_->flush();
  if (paced_.empty()) {
    pacing_ = false;
    return;
  }
  loop_.after(options_.paceMs, [this] { paceStep(); });
}

}  // namespace zebsim
