#pragma once
// The WS-Discovery half of a scan window (ONVIF devices), run beside the ZEB+ scan by the
// Scanner when the window was opened with ScanFlagOnvif. Internal to zebplus; one object,
// owned by the never-destroyed Scanner, reused window after window.
//
// On the wire: one Probe (WsDiscoveryProbe) to 239.255.255.250:3702 on every link that is up,
// from that link's own address (platform/BroadcastSend.h, the link named by IP_PKTINFO), and
// its repeat after 50 to 250 ms with the same MessageID. ProbeMatches come back by unicast to
// the probe socket; Hello and Bye are heard on port 3702 in the group, joined on every link.
// Both are read as the ZEB+ scan is: a socket group with a receiver thread each
// (platform::SocketGroup, platform::BatchReceiver), the kernel's drops counted. The worker
// examines what they read under the library lock (OnvifCollector).
//
// Port 3702 may be held by another program without address reuse: the window then hears no
// Hello or Bye (logged) and still collects the ProbeMatches.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Adapters.h"
#include "platform/BatchReceiver.h"
#include "platform/SocketGroup.h"
#include "protocol/discovery/OnvifDevice.h"
#include "protocol/discovery/detail/OnvifCollector.h"
#include "protocol/packet/ResponseCallback.h"
#include "protocol/runtime/CompletionTarget.h"

namespace zebplus::detail {

class OnvifScan : public CompletionTarget {
 public:
  static constexpr int kReceiveBufferBytes = 16 * 1024 * 1024;

  struct Outcome {
    std::vector<types::OnvifDevice> devices;
    int linksTried = 0;
    int linksSent = 0;
    std::uint64_t dropped = 0;  // datagrams the kernel dropped on the two receive paths
    std::uint64_t refused = 0;  // answers refused as hostile or broken
    int receiveError = 0;
  };

  // Opens the sockets, starts reading and sends the probe on `links`, and starts the repeat's
  // wait (lock held, worker started). `receiveCap`: the registry's cap of a socket's
  // buffer (0: none).
  void open(const std::vector<platform::adapters::BroadcastLink>& links, int receiveCap,
            std::mt19937& random);
  bool active() const { return collector_ != nullptr; }

  // The receivers' wake-ups (worker, lock held).
  void onCompletion(const platform::Completion& completion) override;

  // Ends the window's part (lock held): stops reading, examines what is left, closes the
  // sockets and hands over what was found. Empty outcome when it was not active.
  Outcome close();
  // Stops the receiver threads (the runtime ends; lock held).
  void stopReceiving();

 private:
  // The repeat waits on a thread of its own: the runtime's timers run on its tick, whose
  // steps are too coarse for a delay of 50 to 250 ms.
  void repeatAfter(int delayMs);
  void stopRepeat();
  void sendProbe();
  void drain(platform::BatchReceiver& receiver);
  void promptNeighbour(std::uint32_t address);

  std::unique_ptr<OnvifCollector> collector_;  // present while a window runs
  std::vector<platform::adapters::BroadcastLink> links_;
  std::string probe_;
  int linksTried_ = 0;
  int linksSent_ = 0;
  int receiveError_ = 0;
  int refusedLogged_ = 0;
  std::thread repeater_;
  std::mutex repeatMutex_;
  std::condition_variable repeatWake_;
  bool repeatStop_ = false;
  platform::SocketGroup probeGroup_;     // the probe's socket: the ProbeMatches
  platform::SocketGroup announceGroup_;  // port 3702 in the group: Hello and Bye
  platform::BatchReceiver probeReceiver_{static_cast<int>(WsDiscoveryMessage::kMaxBytes) + 1};
  platform::BatchReceiver announceReceiver_{static_cast<int>(WsDiscoveryMessage::kMaxBytes) + 1};
};

}  // namespace zebplus::detail
