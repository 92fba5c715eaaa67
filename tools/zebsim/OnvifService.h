#pragma once
// OnvifService: the WS-Discovery side of the simulated ONVIF devices (fleet key "onvif").
// It listens on port 3702 in the group 239.255.255.250 and answers each Probe that asks for
// a video transmitter or a device (or for no type) once per MessageID: every ONVIF device
// sends its ProbeMatch by unicast to the prober, from its own address, after a random delay
// of up to 500 ms, as devices must so that their answers do not all collide. It announces
// each device with Hello when the simulator starts and Bye when it stops. Every Probe that
// reaches it is written to the event log.
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "tools/zebsim/DeviceTable.h"
#include "tools/zebsim/EventLog.h"
#include "tools/zebsim/EventLoop.h"
#include "tools/zebsim/UdpSender.h"

namespace zebsim {

class OnvifService {
 public:
  static constexpr int kMaxAnswerDelayMs = 500;

  // `ownLinks`: every device on a link of its own (scripts/lab --own-links): a multicast
  // reaches the simulator once per link, and only the copy from the lab interface counts;
  // each device answers by its own link.
  OnvifService(EventLoop& loop, DeviceTable& devices, EventLog& log, bool setSource,
               int interfaceIndex, bool ownLinks, uint32_t seed);
  ~OnvifService();
  // Listens when the fleet has an ONVIF device; false with a message.
  bool open(std::string& error);
  void hello();
  void goodbye();
  // A datagram to port 3702, public so that it can be driven without sockets.
  void onDatagram(const std::string& text, uint32_t from, uint16_t fromPort);

 private:
  void readAll();
  void announce(bool hello);

  EventLoop& loop_;
  DeviceTable& devices_;
  EventLog& log_;
  bool setSource_;
  int interfaceIndex_;
  bool ownLinks_;
  std::mt19937 rng_;
  int fd_ = -1;
  std::unique_ptr<UdpSender> sender_;
  std::set<std::string> answered_;  // MessageIDs answered lately (a probe and its repeats)
  std::deque<std::string> answeredOrder_;
};

}  // namespace zebsim
