#pragma once
// Devices played by the test itself, in the lab's device namespace: a thread that answers
// scan requests on port 1757 with scripted datagrams, answers requests by MAC address with a
// scripted reply, and records what arrives on ports 1757, 1759 and 1760. Lets a test put
// exactly the answers on the wire that a rule is about (duplicates, odd XML, foreign ids).
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace discovery_test {

using Bytes = std::vector<unsigned char>;

class FakeDevices {
 public:
  // The answers to one scan request, given its request identifier (memory order).
  using ScanScript = std::function<std::vector<Bytes>(std::uint32_t requestId)>;
  // The reply to a request by MAC address (the whole datagram), or none.
  using RequestScript = std::function<std::optional<Bytes>(const Bytes& request)>;

  // Enters the namespace named by LANVO_LAB_DEVICE_NS; false from ok() when that failed.
  FakeDevices();
  ~FakeDevices();

  bool ok() const { return ok_; }
  void onScan(ScanScript script);
  void onRequest(RequestScript script);
  // Scan answers go to the broadcast address (the requester's port) instead of the requester,
  // as some devices send them.
  void answerByBroadcast(bool on) { broadcast_ = on; }

  struct Received {
    int port;
    Bytes bytes;
  };
  std::vector<Received> received();  // everything so far, in arrival order
  void clear();
  int scanRequests();

 private:
  void run();

  std::mutex mu_;
  ScanScript scan_;
  RequestScript request_;
  std::vector<Received> received_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> broadcast_{false};
  std::atomic<int> ready_{0};  // 1 ready, -1 failed
  bool ok_ = false;
  std::thread thread_;
};

}  // namespace discovery_test
