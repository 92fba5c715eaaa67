#pragma once
// ZebService: the ZEB+ side of the simulated devices: TCP connections on each device's ZEB+
// port and, through the HTTP tunnel ("GET /zeb_tunnel"), on its HTTP port. It registers
// clients (challenge and digest, or the plain login of devices without challenge), answers
// live checks, DNS and name requests, sends keep-alive messages, and applies the devices'
// fault rules (error replies, late answers, silence, resets, garbage). Every request that
// reaches a device is written to the event log; login secrets never are.

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/zebsim/DeviceTable.h"
#include "tools/zebsim/EventLog.h"
#include "tools/zebsim/EventLoop.h"
#include "tools/zebsim/TpktReader.h"

namespace zebsim {

class ZebService {
 public:
  ZebService(EventLoop& loop, DeviceTable& devices, EventLog& log);
  ~ZebService();

  // Listens on every ZEB+ and HTTP port of the fleet; false with a message.
  bool open(std::string& error);
  size_t connections() const { return connections_.size(); }

 private:
  struct Connection {
    uint64_t id = 0;
    int fd = -1;
    size_t device = 0;
    std::string peer;
    std::string via;            // "tcp" or "tunnel"
    bool awaitingHead = false;  // HTTP port: the request head comes first
    std::string head;
    TpktReader reader;
    std::vector<uint8_t> out;
    size_t outPos = 0;
    bool closeAfterWrite = false;
    bool holdOutput = false;    // answers to one read leave together, after its log lines
    bool writeWatched = false;  // EPOLLOUT is on: output waits for room in the socket
    bool registered = false;
    uint16_t clientId = 0;
    std::string challenge;
    uint8_t keepAliveSeq = 0;
    int keepAliveCount = 0;
    EventLoop::TimerId keepAliveTimer = 0;
    std::set<EventLoop::TimerId> pendingReplies;
  };
  struct Reply {
    uint8_t action = 1;
    std::vector<uint8_t> payload;
    bool none = false;  // nothing to send
  };

  void onAccept(int listenFd);
  void onEvents(uint64_t id, uint32_t events);
  bool consume(Connection& c, std::span<const uint8_t> bytes);
  bool readHead(Connection& c);
  void handleFrame(Connection& c, const ZebFrame& f);
  Reply dispatch(Connection& c, const ZebFrame& f, nlohmann::json& ev, bool apply);
  Reply login(Connection& c, const ZebFrame& f, nlohmann::json& ev, bool apply);
  void sendFrame(Connection& c, const ZebFrameHeader& h, const std::vector<uint8_t>& payload);
  void write(Connection& c, const std::vector<uint8_t>& bytes);
  void flush(Connection& c);
  void keepAlive(uint64_t id);
  void close(uint64_t id, const char* why, bool reset = false);
  Connection* find(uint64_t id);

  EventLoop& loop_;
  DeviceTable& devices_;
  EventLog& log_;
  std::mt19937 rng_{std::random_device{}()};
  std::vector<int> listeners_;
  std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;
  uint64_t nextId_ = 1;
};

}  // namespace zebsim
