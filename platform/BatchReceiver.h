#pragma once
// Reads the sockets of a group (platform/SocketGroup.h) on a thread of its own, in batches
// (recvmmsg), for the short time a burst is expected (a scan window). Every device answers a
// scan at the same moment, and a stock desktop gives an ordinary user's socket a receive
// buffer of a few hundred kilobytes: whatever is not taken out of the kernel in time is
// dropped. This thread does nothing but move datagrams from the kernel into memory; the owner
// takes them at its own pace with `take`.
//
// To the owner the group reads as one socket: each datagram once (of a broadcast or multicast
// datagram, which every member gets a copy of, the first copy read from any member is kept
// and the others are left out), and in the order the
// datagrams reached the host as far as one pass over the members can tell (by the kernel's
// receive time stamps); the datagrams of one sender always keep their order.
//
// It also counts what the kernel dropped on the members anyway (SO_RXQ_OVFL, and SO_MEMINFO
// for drops after the last datagram read), so a caller can say that its list may be
// incomplete. A broadcast copy that a member dropped while another member delivered the
// datagram is no loss and is not counted (each drop once).
//
// Threads: start, stop and take may be called from any thread, not concurrently with each
// other for start/stop. `ready` runs on the receiver thread whenever datagrams wait that
// were not announced yet; it must not block (it typically posts a wake-up).
//
//   BatchReceiver r;
//   r.start(group, [&] { port.post(wakeUp); });
//   ... on wake-up: for (const auto& d : r.take()) handle(d.data, d.length);
//   r.stop(); auto lost = r.dropped();
#include <netinet/in.h>

#include <atomic>
#include <deque>
#include <unordered_map>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/SocketGroup.h"

namespace platform {

class BatchReceiver {
 public:
  struct Datagram {
    const unsigned char* data = nullptr;
    int length = 0;
    int error = 0;  // EMSGSIZE: cut at the buffer size; other errno: a failed read (no data)
    std::uint32_t from = 0;  // the sender's IPv4 address, network order (0 for a failed read)
  };

  // Datagrams read in order; the data stays valid as long as the batch lives.
  class Batch {
   public:
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    Datagram operator[](std::size_t i) const;
    std::size_t bytes() const { return bytes_.size(); }

   private:
    friend class BatchReceiver;
    struct Entry {
      std::size_t offset;
      int length;
      int error;
      std::uint32_t from;
    };
    std::vector<unsigned char> bytes_;
    std::vector<Entry> entries_;
  };

  // `maxDatagram`: longer datagrams are cut and marked EMSGSIZE. `maxQueuedBytes`: what may
  // wait for `take` (each datagram's bytes, at least 256, and its entry); beyond it datagrams
  // are counted as dropped instead of growing memory.
  explicit BatchReceiver(int maxDatagram = 3000, std::size_t maxQueuedBytes = 64u << 20);
  ~BatchReceiver();
  BatchReceiver(const BatchReceiver&) = delete;
  BatchReceiver& operator=(const BatchReceiver&) = delete;

  // Starts reading the members of `group` (non-blocking datagram sockets the caller keeps
  // open until `stop` returns). False when the thread or its wake-up could not be made.
  bool start(const SocketGroup& group, std::function<void()> ready);
  // Ends the thread and waits for it; then reads the final drop count. Does nothing when
  // not started.
  void stop();
  bool running() const { return thread_.joinable(); }

  // Why the thread stopped reading before `stop` asked it to (an errno: poll failed, or no
  // member could be read any more); 0 while it reads or when it ended on request. From then
  // on nothing more arrives: the caller must not take silence for an empty network.
  int failure() const { return failure_.load(); }

  // Everything read since the last call.
  Batch take();

  // Datagrams the kernel dropped on the members since `start`, plus those refused because
  // too much waited for `take`.
  std::uint64_t dropped() const;

 private:
  // One datagram of a pass over the members, before it is queued in arrival order.
  struct Arrival {
    std::int64_t stamp;  // kernel receive time, ns
    std::size_t offset;
    int length;
    int error;
    std::uint32_t from;  // sender, network order
  };

  void run();
  bool readBurst(std::int64_t until = 0);
  int readMember(std::size_t member, std::int64_t cut, bool& pastCut);
  void queuePass(std::int64_t cut);
  void noteKernelDrops(std::size_t member, std::uint32_t counter);
  void readSocketDrops();
  // Whether a copy of a broadcast datagram was read before (from any member); notes it.
  bool seenCopy(std::int64_t stamp, const sockaddr_in& from, const unsigned char* data, int length);
  void retireCopies(std::size_t keep);

  const int maxDatagram_;
  const std::size_t maxQueued_;
  std::vector<int> fds_;
  std::vector<bool> failed_;           // a member whose reads fail for good is no longer read
  int stop_ = -1;                      // eventfd that ends the thread
  std::atomic<bool> stopping_{false};  // looked at between passes: a flood never pauses
  std::atomic<int> failure_{0};
  int lastReadError_ = 0;  // the receiver thread's own
  std::function<void()> ready_;
  std::thread thread_;
  // The receiver thread's own: reading room for one batch, and the pass being gathered.
  std::vector<unsigned char> buffers_;
  std::vector<unsigned char> passBytes_;
  std::vector<Arrival> pass_;
  std::size_t passSorted_ = 0;  // the front of pass_ held back from earlier passes, in order
  // Broadcast datagrams read lately, by (stamp, sender, length, content hash), with the
  // number of members that delivered a copy; the oldest retire first.
  struct CopyKey {
    std::int64_t stamp;
    std::uint64_t sender;  // address and port
    std::uint64_t hash;    // of length and content
    bool operator==(const CopyKey& o) const {
      return stamp == o.stamp && sender == o.sender && hash == o.hash;
    }
  };
  struct CopyKeyHash {
    std::size_t operator()(const CopyKey& k) const {
      return static_cast<std::size_t>((k.hash ^ static_cast<std::uint64_t>(k.stamp) ^ k.sender) *
                                      0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_map<CopyKey, int, CopyKeyHash> copies_;
  std::deque<CopyKey> copyOrder_;

  mutable std::mutex mutex_;  // guards queued_, announced_ and memberDrops_
  Batch queued_;
  std::size_t queuedCharge_ = 0;  // bytes plus entries waiting in queued_, against the cap
  bool announced_ = false;        // `ready` was called for what waits in queued_
  std::vector<std::uint32_t> memberDrops_;  // each member's drop counter as last seen
  std::uint64_t copiesMissing_ = 0;         // broadcast copies members dropped of datagrams read
  std::atomic<std::uint64_t> queueDrops_{0};
};

}  // namespace platform
