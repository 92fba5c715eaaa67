/*
 * Plays the TCP side of the simulated devices: ZEB+ on its own port, and on the web port an HTTP
 * head that leads to a ZEB+ tunnel, an ONVIF SOAP answer or a small page. onAccept() finds the
 * device by the local address; onEvents() reads, consume() cuts the bytes into frames,
 * handleFrame() applies fault rules around dispatch(), and replies gather in the connection's
 * output until flush(). Writing or flushing can close and free a connection, so callers keep its
 * id and look it up with find() before touching it again.
 */
#include "tools/zebsim/ZebService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tools/zebsim/Base64.h"
#include "tools/zebsim/ByteReader.h"
#include "tools/zebsim/Md5.h"
#include "tools/zebsim/OnvifMessages.h"
#include "tools/zebsim/PayloadText.h"

namespace zebsim {

using nlohmann::json;

namespace {

// In bytes; limits a request head whose end has not come yet and, separately, the length of a SOAP
// body.
constexpr size_t kMaxHead = 8192;
// The most unsent bytes one connection may pile up before it is closed.
constexpr size_t kMaxOutput = 16 * 1024 * 1024;
// Counted in bytes of UTF-8, not in characters.
constexpr size_t kMaxName = 255;

std::string hex32(uint32_t v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

std::string hex16(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04x", v);
  return buf;
}

const char* faultName(ZebFault::Kind k) {
  switch (k) {
    case ZebFault::Kind::Error: return "error";
    case ZebFault::Kind::Delay: return "delay";
    case ZebFault::Kind::Silent: return "silent";
    case ZebFault::Kind::Reset: return "reset";
    case ZebFault::Kind::Garbage: return "garbage";
  }
  return "?";
}

// The cast matters: tolower is undefined for negative values, which a plain char above 0x7F can
// be.
std::string lower(std::string s) {
  for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

ZebService::ZebService(EventLoop& loop, DeviceTable& devices, EventLog& log)
    : loop_(loop), devices_(devices), log_(log) {}

// close() erases the entry it is given, which is what ends the loop.
ZebService::~ZebService() {
  while (!connections_.empty()) close(connections_.begin()->first, "simulator stops");
  for (int fd : listeners_) {
    loop_.unwatch(fd);
    ::close(fd);
  }
}

// Each distinct port gets one listener on the wildcard address, however many devices share it; the
// set removes duplicates. If a port fails, the listeners opened before it stay in listeners_ until
// the destructor closes them.
bool ZebService::open(std::string& error) {
  std::set<uint16_t> ports;
  for (size_t i = 0; i < devices_.size(); ++i) {
    ports.insert(devices_.at(i).zebPort);
    ports.insert(devices_.at(i).httpPort);
  }
  for (uint16_t port : ports) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(fd, 4096) != 0) {
      error = "listening on TCP port " + std::to_string(port) + ": " + std::strerror(errno);
      if (fd >= 0) ::close(fd);
      return false;
    }
    listeners_.push_back(fd);
    loop_.watch(fd, EPOLLIN, [this, fd](uint32_t) { onAccept(fd); });
  }
  return true;
}

// Returns null once the connection is gone. Callbacks hold the id rather than a pointer or
// descriptor, since a descriptor number may already belong to a newer connection.
ZebService::Connection* ZebService::find(uint64_t id) {
  auto it = connections_.find(id);
  return it == connections_.end() ? nullptr : it->second.get();
}

// Accepts until accept4 fails, which is normally EAGAIN once the backlog is empty.
void ZebService::onAccept(int listenFd) {
  for (;;) {
    sockaddr_in peer{}, local{};
    socklen_t plen = sizeof peer, llen = sizeof local;
    int fd =
        accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &plen, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // The listener is bound to the wildcard address, so only the accepted socket's local address
    // tells which device the peer dialled.
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &llen);
    uint32_t ip = ntohl(local.sin_addr.s_addr);
    uint16_t port = ntohs(local.sin_port);
    long device = devices_.byAddressPort(ip, port);
    // An ONVIF-only device has its web port but no ZEB+ port.
    if (device < 0 || loop_.now() < devices_.at(size_t(device)).silentUntil ||
        (!devices_.at(size_t(device)).speaksZeb() && port == devices_.at(size_t(device)).zebPort &&
         port != devices_.at(size_t(device)).httpPort)) {
      // No device there (any more), or it is restarting: refuse like a closed port.
      linger l{1, 0};
      // Closing with a linger time of zero sends a reset instead of an orderly end.
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      ::close(fd);
      continue;
    }
    const Device& d = devices_.at(size_t(device));
    auto c = std::make_unique<Connection>();
    c->id = nextId_++;
    c->fd = fd;
    c->device = size_t(device);
    c->peer = formatIp(ntohl(peer.sin_addr.s_addr)) + ":" + std::to_string(ntohs(peer.sin_port));
    // A device whose two ports are equal is treated as ZEB+ here, without waiting for an HTTP
    // head.
    c->awaitingHead = port != d.zebPort;
    c->via = c->awaitingHead ? "http" : "tcp";
    uint64_t id = c->id;
    log_.write({{"kind", "connect"},
                {"mac", formatMac(d.mac)},
                {"ip", formatIp(ip)},
                {"port", port},
                {"peer", c->peer},
                {"connection", id}},
               loop_.now());
    connections_[id] = std::move(c);
    loop_.watch(fd, EPOLLIN, [this, id](uint32_t ev) { onEvents(id, ev); });
  }
}

// Output goes first, and as flush() may close the connection it is looked up again before reading.
// Hang-ups and errors take the read path too, where recv reports the end or the error that becomes
// the logged reason.
void ZebService::onEvents(uint64_t id, uint32_t events) {
  Connection* c = find(id);
  if (!c) return;
  if (events & EPOLLOUT) {
    flush(*c);
    if (!(c = find(id))) return;
  }
  if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR))) return;
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) {
      close(id, "closed by the peer");
      return;
    }
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EINTR) continue;
      close(id, std::strerror(errno));
      return;
    }
    bool more;
    {
      // One write for the log lines of this read, then one send for its answers.
      EventLog::Batch batch(log_);
      // While this is set, write() only appends, so the replies to all frames of one read leave
      // together in the flush below.
      c->holdOutput = true;
      more = consume(*c, std::span<const uint8_t>(buf, size_t(n)));
    }
    // consume() may have closed the connection, which makes the old pointer invalid.
    if (!(c = find(id))) return;
    c->holdOutput = false;
    flush(*c);
    if (!more || !(c = find(id))) return;
  }
}

// Handles the bytes of one read. False when reading must stop: the connection is closed, or
// an HTTP request head is not complete yet or was answered with a page.
bool ZebService::consume(Connection& c, std::span<const uint8_t> bytes) {
  // Copied because `c` may be freed while a frame is handled, and the id is needed to find that
  // out.
  const uint64_t id = c.id;
  if (c.awaitingHead) {
    c.head.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!readHead(c)) return false;
  } else {
    c.reader.feed(bytes);
  }
  Connection* live = &c;
  // One read can hold several frames or only a part of one; the reader keeps the remainder for the
  // next read. Complete frames ahead of a framing error are still handled, since failed() is
  // checked only after the loop.
  while (auto frame = live->reader.next()) {
    handleFrame(*live, *frame);
    if (!(live = find(id))) return false;
  }
  if (live->reader.failed()) {
    log_.write({{"kind", "garbage-received"},
                {"mac", formatMac(devices_.at(live->device).mac)},
                {"connection", id},
                {"error", live->reader.error()}},
               loop_.now());
    close(id, "framing error");
    return false;
  }
  return true;
}

// Runs again on each read until the head, and for the device service also the body, is complete.
// Returns true only for a tunnel, the one case in which the connection goes on with ZEB+ frames;
// the other outcomes wait, close or answer once.
bool ZebService::readHead(Connection& c) {
  size_t end = c.head.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (c.head.size() > kMaxHead) close(c.id, "HTTP request head too long");
    return false;
  }
  const Device& d = devices_.at(c.device);
  std::string head = c.head.substr(0, end);
  // A head without header fields has no line break, and substr then takes all of it.
  std::string requestLine = head.substr(0, head.find("\r\n"));
  // The device service (ONVIF) takes SOAP requests in a body: wait for all of it.
  const bool deviceService =
      d.speaksOnvif() && requestLine.rfind(std::string("POST ") + kDeviceServicePath + " ", 0) == 0;
  size_t bodyLength = 0;
  if (deviceService) {
    // Lowering keeps the length, so an offset found in the copy is valid in `head`. The 17 skips
    // the line break and "content-length:" (2 + 15 characters); strtoul passes over the spaces
    // after it. Without the field the body length stays 0.
    std::string lowered = lower(head);
    size_t at = lowered.find("\r\ncontent-length:");
    if (at != std::string::npos)
      bodyLength = size_t(std::strtoul(head.c_str() + at + 17, nullptr, 10));
    if (bodyLength > kMaxHead) {
      close(c.id, "device service request too long");
      return false;
    }
    // c.head is left as it is, so the next read parses it again from the start. With the blank
    // line at offset 200 and a length of 500, 704 bytes are needed.
    if (c.head.size() < end + 4 + bodyLength) return false;
  }
  // What follows the head is the SOAP body or, for a tunnel, the first frame bytes sent along with
  // it.
  std::string rest = c.head.substr(end + 4);
  c.head.clear();
  c.awaitingHead = false;
  json ev = {{"mac", formatMac(d.mac)}, {"connection", c.id}, {"request_line", requestLine}};
  // Header fields, names without case.
  std::string host, auth;
  // `pos` stands on the line break before a field, so the request line is skipped and the last
  // field ends the loop when no further break is found.
  for (size_t pos = head.find("\r\n"); pos != std::string::npos;) {
    size_t next = head.find("\r\n", pos + 2);
    std::string line =
        head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
    pos = next;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = lower(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    // A value of nothing but spaces gives npos here, and erase then clears it.
    value.erase(0, value.find_first_not_of(' '));
    // If a field is repeated, the last one counts.
    if (name == "host") host = value;
    if (name == "authorization") auth = value;
  }
  ev["host"] = host;
  if (deviceService) {
    bool fault = false;
    std::string operation;
    std::string answer = deviceServiceAnswer(d, rest.substr(0, bodyLength),
                                             int64_t(std::time(nullptr)), fault, operation);
    ev["kind"] = "onvif-service";
    ev["operation"] = operation;
    ev["fault"] = fault;
    log_.write(ev, loop_.now());
    std::string response =
        std::string(fault ? "HTTP/1.1 500 Internal Server Error" : "HTTP/1.1 200 OK") +
        "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
        std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer;
    // Must be set before write(): flush() closes the connection as soon as the output is empty,
    // and looks at this flag to do so.
    c.closeAfterWrite = true;
    write(c, std::vector<uint8_t>(response.begin(), response.end()));
    return false;
  }
  // A tunnel gets no HTTP response; the next bytes the client sees are ZEB+ packets. For a device
  // without ZEB+ the same request falls through to the page.
  if (requestLine.rfind("GET /zeb_tunnel HTTP/1.", 0) == 0 && d.speaksZeb()) {
    ev["kind"] = "tunnel";
    if (lower(auth.substr(0, 6)) == "basic ") {
      if (auto decoded = base64Decode(auth.substr(6))) {
        // Only the part before the first colon is logged as user; of the password just whether one
        // was given. Credentials do not decide whether the tunnel opens.
        size_t colon = decoded->find(':');
        ev["user"] = decoded->substr(0, colon);
        ev["password_given"] = colon != std::string::npos && colon + 1 < decoded->size();
      } else {
        ev["authorization"] = "malformed";
      }
    }
    c.via = "tunnel";
    log_.write(ev, loop_.now());
    // Frames that arrived together with the head would be lost without this feed; consume() takes
    // them out right after the return.
    c.reader.feed(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(rest.data()), rest.size()));
    return true;
  }
  // Anything else on the web port gets the device's little home page.
  ev["kind"] = "http";
  log_.write(ev, loop_.now());
  std::string page = "<html><head><title>" + d.typeGui + "</title></head><body><h1>" + d.typeGui +
                     "</h1><p>Simulated device " + formatMac(d.mac) + " at " + formatIp(d.ip) +
                     "</p></body></html>";
  // A bare ampersand would start a character reference in HTML. The swap is one character for one
  // and comes before the length is taken.
  for (char& ch : page)
    if (ch == '&') ch = '+';
  std::string response = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                         std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
  c.closeAfterWrite = true;
  write(c, std::vector<uint8_t>(response.begin(), response.end()));
  return false;
}

// Answers one frame: picks a fault rule, lets dispatch() work out the reply, logs the event, then
// sends, changes, delays or drops the reply as the rule says.
void ZebService::handleFrame(Connection& c, const ZebFrame& f) {
  Device& d = devices_.at(c.device);
  const auto& h = f.header;
  json ev = {{"mac", formatMac(d.mac)},
             {"via", c.via},
             {"connection", c.id},
             {"command", hex32(h.command)},
             {"action", h.action()},
             {"sequence", h.sequence},
             {"client_id", h.clientId},
             {"session_id", h.sessionId},
             {"num", h.num},
             {"payload_length", f.payload.size()}};
  // Checked before the fault rules, so a frame that is not a request uses up none of their counts
  // and gets no reply.
  if (h.action() != kRequest) {
    ev["kind"] = "zeb-not-request";
    ev["hex"] = EventLog::hex(c.reader.lastRaw());
    log_.write(ev, loop_.now());
    return;
  }
  // The first rule that fits wins. `times` of 0 means used up, a positive count goes down by one
  // per use, and a negative one never runs out. A rule without a command fits every request.
  ZebFault* fault = nullptr;
  for (auto& rule : d.faults) {
    if (rule.times == 0 || (rule.command && *rule.command != h.command)) continue;
    fault = &rule;
    if (rule.times > 0) --rule.times;
    break;
  }
  // A delayed request takes effect at once and only its reply waits. With the other faults
  // dispatch() still fills in the event for the log but leaves connection and device unchanged, as
  // if the request had not been carried out.
  bool apply = !fault || fault->kind == ZebFault::Kind::Delay;
  Reply reply = dispatch(c, f, ev, apply);
  if (h.command != kCmdLogin)
    ev["hex"] = EventLog::hex(c.reader.lastRaw());  // a login carries secrets
  if (fault) ev["fault"] = faultName(fault->kind);
  log_.write(ev, loop_.now());
  if (fault) {
    switch (fault->kind) {
      case ZebFault::Kind::Silent: return;
      case ZebFault::Kind::Reset:
        // The answers to earlier requests of this read go first, as they would have.
        {
          const uint64_t id = c.id;
          log_.flush();
          // The read in progress holds back output, so it must be released here or the reset would
          // discard the earlier answers.
          c.holdOutput = false;
          flush(c);
          // flush() may have closed the connection already, for example on a send error.
          if (find(id)) close(id, "reset by fault rule", true);
          return;
        }
      case ZebFault::Kind::Garbage: {
        static const uint8_t junk[] = {0x17, 0x00, 0x00, 0x20, 'g',  'a', 'r',
                                       'b',  'a',  'g',  'e',  0xFF, 0xFE};
        write(c, std::vector<uint8_t>(std::begin(junk), std::end(junk)));
        return;
      }
      // Replaces whatever dispatch() decided, even a reply that was already an error.
      case ZebFault::Kind::Error: reply = Reply{kErrorReply, errorPayload(fault->code)}; break;
      case ZebFault::Kind::Delay: break;
    }
  }
  if (reply.none) return;
  // Built after dispatch(), so the reply to a successful login already carries the newly assigned
  // client id.
  ZebFrameHeader rh = replyHeader(h, reply.action, c.clientId);
  if (fault && fault->kind == ZebFault::Kind::Delay) {
    uint64_t id = c.id;
    auto payload = std::move(reply.payload);
    // The callback must remove its own timer id from pendingReplies, but after() returns that id
    // only once the callback exists; the shared value bridges the gap.
    auto timer = std::make_shared<EventLoop::TimerId>();
    *timer = loop_.after(fault->delayMs, [this, id, rh, payload, timer] {
      if (Connection* late = find(id)) {
        late->pendingReplies.erase(*timer);
        sendFrame(*late, rh, payload);
      }
    });
    // Recorded so that close() can cancel replies still waiting.
    c.pendingReplies.insert(*timer);
    return;
  }
  sendFrame(c, rh, reply.payload);
}

// Works out the reply and fills in `ev`; sending is left to handleFrame(). Challenge and login are
// open to everyone, while the other commands need a registered connection first and then the
// client id it was given. State changes only if `apply` is set.
ZebService::Reply ZebService::dispatch(Connection& c, const ZebFrame& f, json& ev, bool apply) {
  Device& d = devices_.at(c.device);
  const auto& h = f.header;
  if (h.command == kCmdChallenge) {
    ev["kind"] = "challenge";
    if (!d.challenge) return {kErrorReply, errorPayload(kErrInvalidCmd)};
    static const char* alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Both ends are included: 0 to 61 covers the 62 characters of the alphabet.
    std::uniform_int_distribution<int> pick(0, 61);
    std::string challenge;
    for (int k = 0; k < 16; ++k) challenge += alphabet[pick(rng_)];
    // A new challenge replaces the one before, so only the latest can be used to log in.
    if (apply) c.challenge = challenge;
    return {kReply, std::vector<uint8_t>(challenge.begin(), challenge.end())};
  }
  if (h.command == kCmdLogin) return login(c, f, ev, apply);
  ev["kind"] = "request";
  if (!c.registered) {
    ev["refused"] = "not registered";
    return {kErrorReply, errorPayload(kErrNotRegistered)};
  }
  // The id must be the one assigned to this very connection at login.
  if (h.clientId != c.clientId) {
    ev["refused"] = "wrong client id";
    return {kErrorReply, errorPayload(kErrInvalidClientId)};
  }
  ByteReader r(f.payload);
  switch (h.command) {
    case kCmdLiveCheck: ev["kind"] = "live-check"; return {kReply, {}};
    case kCmdKeepAliveAnswer: ev["kind"] = "keepalive-answer"; return {kReply, {}};
    case kCmdSetDns: {
      ev["kind"] = "dns";
      auto text = readHostId(f, r);
      if (!text) {
        ev["malformed"] = true;
        return {kErrorReply, errorPayload(kErrPacketSize)};
      }
      ev["dns"] = *text;
      if (apply) d.dns = *text;
      return {kReply, {}};
    }
    case kCmdSetName: {
      ev["kind"] = "name";
      auto text = readWideString(r);
      if (!text) {
        ev["malformed"] = true;
        return {kErrorReply, errorPayload(kErrPacketSize)};
      }
      ev["name"] = *text;
      // The size is in UTF-8 bytes: 128 letters of two bytes each make 256 and are refused, though
      // they are fewer than 255 characters.
      if (text->size() > kMaxName) return {kErrorReply, errorPayload(0x70)};
      if (apply) {
        d.name = *text;
        devices_.changed(c.device);
      }
      return {kReply, {}};
    }
    default: return {kErrorReply, errorPayload(kErrInvalidCmd)};
  }
}

// The payload is kind (4 bytes), method (1), auth length (1), code count (2), then the codes at 2
// bytes each and the auth string. With 2 codes and 20 auth bytes that is 8 + 4 + 20 = 32 bytes. A
// payload that ends early is answered with a packet size error.
ZebService::Reply ZebService::login(Connection& c, const ZebFrame& f, json& ev, bool apply) {
  Device& d = devices_.at(c.device);
  ev["kind"] = "login";
  ByteReader r(f.payload);
  uint32_t kind;
  uint8_t method, authLength;
  uint16_t count;
  if (!r.u32(kind) || !r.u8(method) || !r.u8(authLength) || !r.u16(count)) {
    ev["malformed"] = true;
    return {kErrorReply, errorPayload(kErrPacketSize)};
  }
  json codes = json::array();
  // The count may claim up to 65535 codes, but the loop stops as soon as the payload runs out. The
  // codes are logged and have no influence on the result.
  for (int k = 0; k < count; ++k) {
    uint16_t code;
    if (!r.u16(code)) {
      ev["malformed"] = true;
      return {kErrorReply, errorPayload(kErrPacketSize)};
    }
    codes.push_back(hex16(code));
  }
  ev["codes"] = codes;
  std::string auth(authLength, '\0');
  if (!r.bytes(auth.data(), authLength)) {
    ev["malformed"] = true;
    return {kErrorReply, errorPayload(kErrPacketSize)};
  }
  // Reads the client id when called, so it must run after registration. Id 0x0102 goes out as the
  // bytes 01 02, high byte first.
  auto accepted = [&]() -> Reply {
    uint16_t id = c.clientId;
    return {kReply,
            {uint8_t(d.registerResult), uint8_t(d.privilege), uint8_t(id >> 8), uint8_t(id)}};
  };
  // Kind 0 needs an earlier login on this connection; its auth string is read but not checked.
  if (kind == 0) {
    ev["kind"] = "subscribe";
    if (!c.registered) return {kErrorReply, errorPayload(kErrNotRegistered)};
    return accepted();
  }
  if (kind != 0x01000000 || method > 1) {
    ev["malformed"] = true;
    return {kErrorReply, errorPayload(kErrInvalidCmd)};
  }
  bool ok = false;
  // The auth string is "+user:rest+"; the user is logged, the rest never.
  bool framed = auth.size() >= 2 && auth.front() == '+' && auth.back() == '+';
  // The size check above matters for a lone "+", which is both first and last character.
  // "+ann:pw+" gives "ann:pw" here and the user "ann".
  std::string inner = framed ? auth.substr(1, auth.size() - 2) : std::string();
  std::string user = inner.substr(0, inner.find(':'));
  ev["user"] = user;
  if (method == 1) {
    ev["method"] = "challenge";
    // For a challenge login the inner text is user:challenge:digest, so first and last colon must
    // differ. The challenge is what stands between them, the digest what follows the last.
    size_t first = inner.find(':'), last = inner.rfind(':');
    if (framed && d.challenge && !c.challenge.empty() && first != std::string::npos &&
        last > first) {
      std::string challenge = inner.substr(first + 1, last - first - 1);
      std::string digest = inner.substr(last + 1);
      // The client must have hashed the same text: for user ann, password pw and challenge C it is
      // "+C+++ann:pw+". The challenge sent back must also equal the one issued on this connection.
      std::string expected = md5Hex("+" + challenge + "+++" + user + ":" + d.password + "+");
      ok = user == d.user && challenge == c.challenge && digest == expected;
    }
    if (apply) c.challenge.clear();  // one challenge, one attempt
  } else {
    ev["method"] = "plain";
    // Only a device that cannot do challenges takes the password in the clear, except
    // for "cookie" users, whose clients never ask for a challenge.
    bool allowed = !d.challenge || d.user.rfind("cookie", 0) == 0;
    if (!allowed) ev["refused"] = "plain login to a device with challenge";
    // The whole string is compared, so nothing may follow the password but the closing plus.
    ok = allowed && framed && auth == "+" + d.user + ":" + d.password + "+";
  }
  ev["ok"] = ok;
  if (!ok) return {kErrorReply, errorPayload(d.loginError)};
  // A second login on a registered connection is accepted but keeps its client id and starts no
  // second keep-alive timer.
  if (apply && !c.registered) {
    c.registered = true;
    c.clientId = d.nextClientId++;
    // When the counter wraps to 0 it moves on to 1, so a wrap never hands out id 0.
    if (d.nextClientId == 0) d.nextClientId = 1;
    if (d.keepAliveMs > 0) {
      uint64_t id = c.id;
      c.keepAliveTimer = loop_.after(d.keepAliveMs, [this, id] { keepAlive(id); });
    }
  }
  ev["assigned_client_id"] = c.clientId;
  return accepted();
}

// Sends one keep-alive message and sets the timer for the next, so each run leads to one more
// while the connection lives.
void ZebService::keepAlive(uint64_t id) {
  Connection* c = find(id);
  if (!c) return;
  const Device& d = devices_.at(c->device);
  ++c->keepAliveCount;
  ++c->keepAliveSeq;
  // Leaves a gap in the sequence on purpose: with a setting of 3, each third message goes up by
  // two, for instance from 5 to 7.
  if (d.keepAliveSkipEvery > 0 && c->keepAliveCount % d.keepAliveSkipEvery == 0) ++c->keepAliveSeq;
  ZebFrameHeader h;
  h.command = kCmdKeepAlive;
  h.actionByte = kMessage;
  h.sequence = c->keepAliveSeq;
  h.clientId = c->clientId;
  log_.write({{"kind", "keepalive-sent"},
              {"mac", formatMac(d.mac)},
              {"connection", id},
              {"sequence", h.sequence}},
             loop_.now());
  sendFrame(*c, h, {});
  // The send may have closed the connection; setting the timer only if it is still there ends the
  // chain.
  if ((c = find(id))) c->keepAliveTimer = loop_.after(d.keepAliveMs, [this, id] { keepAlive(id); });
}

void ZebService::sendFrame(Connection& c, const ZebFrameHeader& h,
                           const std::vector<uint8_t>& payload) {
  write(c, encodeTpkt(h, payload));
}

// Queues bytes behind those still waiting and tries to send at once unless output is held. `c` may
// be gone afterwards.
void ZebService::write(Connection& c, const std::vector<uint8_t>& bytes) {
  // Only unsent bytes count; those before outPos have left already.
  if (c.out.size() - c.outPos + bytes.size() > kMaxOutput) {
    close(c.id, "peer does not read");
    return;
  }
  c.out.insert(c.out.end(), bytes.begin(), bytes.end());
  if (!c.holdOutput) flush(c);
}

// Sends as much as the socket takes and keeps the rest, with outPos marking how far it got.
// EPOLLOUT is asked for only while something waits; otherwise the loop would wake constantly for a
// writable socket.
void ZebService::flush(Connection& c) {
  while (c.outPos < c.out.size()) {
    ssize_t n =
        ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      close(c.id, std::strerror(errno));
      return;
    }
    c.outPos += size_t(n);
  }
  // The epoll entry changes only when output starts or stops waiting for room.
  if (c.outPos == c.out.size()) {
    c.out.clear();
    c.outPos = 0;
    if (c.writeWatched) loop_.modify(c.fd, EPOLLIN);
    c.writeWatched = false;
    // Must stay the last step of this branch, because close() frees `c`.
    if (c.closeAfterWrite) close(c.id, "answered");
  } else {
    if (!c.writeWatched) loop_.modify(c.fd, EPOLLIN | EPOLLOUT);
    c.writeWatched = true;
  }
}

// The one place where a connection ends; an id that is already gone is ignored. With `reset` the
// peer sees a reset instead of an orderly end.
void ZebService::close(uint64_t id, const char* why, bool reset) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  Connection& c = *it->second;
  log_.write({{"kind", "disconnect"},
              {"mac", formatMac(devices_.at(c.device).mac)},
              {"connection", id},
              {"reason", why}},
             loop_.now());
  // Timers are cancelled and the descriptor unwatched before it is closed, so that neither can act
  // for a connection that no longer exists.
  loop_.cancel(c.keepAliveTimer);
  for (auto t : c.pendingReplies) loop_.cancel(t);
  loop_.unwatch(c.fd);
  if (reset) {
    linger l{1, 0};
    setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  ::close(c.fd);
  // Destroys the Connection; references and pointers to it are invalid from here on.
  connections_.erase(it);
}

}  // namespace zebsim
