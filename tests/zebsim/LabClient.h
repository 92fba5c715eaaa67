#pragma once
// LabClient: a tiny client for tests that run inside the lab (scripts/lab): UDP probes,
// a TCP connection that speaks TPKT, hand-built request bytes and the simulator's event
// log. Deliberately independent of the protocol library, so that tests of the simulator
// check it against the wire tables, not against the library's reading of them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace labclient {

using Bytes = std::vector<uint8_t>;

Bytes hex(const std::string& text);
std::string toHex(const Bytes& b);
uint32_t ip(const char* dotted);  // host order
std::string dotted(uint32_t hostOrder);

struct Datagram {
  uint32_t from = 0;
  uint16_t fromPort = 0;
  uint32_t to = 0;  // destination address of the datagram (broadcast or ours)
  Bytes bytes;
};

// A UDP socket on the client side, broadcast allowed; port 0 picks one.
class UdpProbe {
 public:
  explicit UdpProbe(uint16_t port = 0);
  ~UdpProbe();
  uint16_t port() const { return port_; }
  bool send(uint32_t dst, uint16_t dstPort, const Bytes& bytes);
  // Everything that arrives within `ms`.
  std::vector<Datagram> collect(int ms);
  // The first datagram within `ms` that satisfies `want`.
  std::optional<Datagram> waitFor(int ms, const std::function<bool(const Datagram&)>& want);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// One TCP connection that sends bytes and reads TPKT packets.
class TcpProbe {
 public:
  TcpProbe(uint32_t dst, uint16_t port);
  ~TcpProbe();
  bool connected() const { return fd_ >= 0; }
  bool send(const Bytes& bytes);
  bool send(const std::string& text);
  // The next whole TPKT packet (prefix included), or nullopt after `ms`.
  std::optional<Bytes> readPacket(int ms);
  // Raw bytes, whatever arrives within `ms` (for garbage checks).
  Bytes readSome(int ms);
  // True when the peer closed or reset the connection within `ms`; errnoOut gets the cause.
  bool closedByPeer(int ms, int* errnoOut = nullptr);

 private:
  int fd_ = -1;
  Bytes buffer_;
};

// Hand-built requests, from the wire tables.
Bytes scanRequest(uint32_t requestId, uint16_t replyPort);
Bytes setAddress(const Bytes& mac, uint32_t ip, uint32_t mask, uint32_t gateway);
Bytes command(const Bytes& mac, uint16_t number, const Bytes& payload);
Bytes macRequest(const Bytes& mac, uint32_t commandWord, uint32_t counter, uint16_t replyPort,
                 const Bytes& body);
Bytes tpkt(uint32_t commandWord, uint8_t action, uint8_t sequence, uint16_t clientId,
           const Bytes& payload);
// Registration step 2 payload for an auth string.
Bytes loginPayload(uint8_t method, const std::string& auth);
Bytes wide(const std::string& ascii);  // 16-bit big-endian units and the zero unit
std::string md5Hex(const std::string& text);

// Header fields of a TPKT packet (prefix included).
uint32_t commandOf(const Bytes& p);
uint8_t actionOf(const Bytes& p);
uint8_t sequenceOf(const Bytes& p);
uint16_t clientIdOf(const Bytes& p);
Bytes payloadOf(const Bytes& p);

// The simulator's event log (LANVO_LAB_SIM_LOG).
std::vector<nlohmann::json> simLog();
std::string simLogText();
// Waits up to `ms` for a log object that satisfies `want`.
std::optional<nlohmann::json> waitForLog(int ms,
                                         const std::function<bool(const nlohmann::json&)>& want);

// Whether the test runs inside a lab; tests skip otherwise.
bool inLab();

}  // namespace labclient
