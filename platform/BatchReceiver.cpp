#include "platform/BatchReceiver.h"

#include <errno.h>
#include <netinet/in.h>
#include <time.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sock_diag.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>

namespace platform {
namespace {

// Datagrams per recvmmsg call: enough to empty a small receive buffer in a few calls.
constexpr int kBatch = 64;
// Room for the drop counter, the packet information and the receive time stamp.
constexpr std::size_t kControlBytes = CMSG_SPACE(sizeof(std::uint32_t)) +
                                      CMSG_SPACE(sizeof(in_pktinfo)) +
                                      CMSG_SPACE(sizeof(timespec)) + 32;
// Failures sort behind every datagram of their pass.
constexpr std::int64_t kLast = INT64_MAX;
// What a datagram costs against the queue's cap at least (the kernel, too, charges a small
// datagram several hundred bytes).
constexpr std::size_t kMinCharge = 256;
// How long the thread goes on reading after a stop request while datagrams keep coming.
constexpr std::int64_t kFinalReadNs = 50 * 1000000;
// How long a datagram may still be on its way into its member after the kernel stamped it
// (it stamps on arrival and queues from a softirq, which load delays): a datagram younger
// than this waits, since an older one may yet reach a member already read.
constexpr std::int64_t kSettleNs = 5 * 1000000;

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::int64_t now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);  // the clock of the kernel's receive time stamps
  return nanoseconds(t);
}

void enable(int fd, int level, int name) {
  int one = 1;
  ::setsockopt(fd, level, name, &one, sizeof one);
}

}  // namespace

BatchReceiver::Datagram BatchReceiver::Batch::operator[](std::size_t i) const {
  const Entry& e = entries_[i];
  return {bytes_.data() + e.offset, e.length, e.error, e.from};
}

BatchReceiver::BatchReceiver(int maxDatagram, std::size_t maxQueuedBytes)
    : maxDatagram_(maxDatagram), maxQueued_(maxQueuedBytes) {}

BatchReceiver::~BatchReceiver() { stop(); }

bool BatchReceiver::start(const SocketGroup& group, std::function<void()> ready) {
  if (thread_.joinable() || group.empty()) return false;
  stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop_ < 0) return false;
  copies_.clear();
  copyOrder_.clear();
  pass_.clear();
  passBytes_.clear();
  passSorted_ = 0;
  fds_ = group.members();
  failed_.assign(fds_.size(), false);
  ready_ = std::move(ready);
  buffers_.resize(static_cast<std::size_t>(kBatch) * static_cast<std::size_t>(maxDatagram_));
  {
    std::lock_guard<std::mutex> hold(mutex_);
    memberDrops_.assign(fds_.size(), 0);
    copiesMissing_ = 0;
  }
  queueDrops_ = 0;
  stopping_ = false;
  failure_ = 0;
  lastReadError_ = 0;
  for (int fd : fds_) {
    // Each datagram then carries its member's drop counter as it stood when it was queued,
    // and the time it reached the host.
    enable(fd, SOL_SOCKET, SO_RXQ_OVFL);
    enable(fd, SOL_SOCKET, SO_TIMESTAMPNS);
  }
  try {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "zeb-scan-rx");
      run();
    });
  } catch (const std::system_error&) {
    ::close(stop_);
    stop_ = -1;
    return false;
  }
  return true;
}

void BatchReceiver::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  std::uint64_t one = 1;
  ssize_t written = ::write(stop_, &one, sizeof one);
  (void)written;
  thread_.join();
  ::close(stop_);
  stop_ = -1;
  // Drops after the last datagram read show in no datagram: ask the members themselves.
  readSocketDrops();
  retireCopies(0);
}

void BatchReceiver::readSocketDrops() {
  for (std::size_t m = 0; m < fds_.size(); ++m) {
    std::uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof info;
    if (::getsockopt(fds_[m], SOL_SOCKET, SO_MEMINFO, info, &length) == 0 &&
        length > SK_MEMINFO_DROPS * sizeof(std::uint32_t))
      noteKernelDrops(m, info[SK_MEMINFO_DROPS]);
  }
}

BatchReceiver::Batch BatchReceiver::take() {
  Batch out;
  std::lock_guard<std::mutex> hold(mutex_);
  std::swap(out, queued_);
  queuedCharge_ = 0;
  announced_ = false;
  return out;
}

std::uint64_t BatchReceiver::dropped() const {
  std::uint64_t kernel = 0;
  std::lock_guard<std::mutex> hold(mutex_);
  for (std::uint32_t d : memberDrops_) kernel += d;
  // A broadcast copy that one member dropped is counted there, though another member
  // delivered the datagram.
  kernel = kernel > copiesMissing_ ? kernel - copiesMissing_ : 0;
  return kernel + queueDrops_.load();
}

bool BatchReceiver::seenCopy(std::int64_t stamp, const sockaddr_in& from, const unsigned char* data,
                             int length) {
  std::uint64_t hash = 1469598103934665603ull ^ static_cast<std::uint64_t>(length);
  for (int i = 0; i < length; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  const CopyKey key{stamp, static_cast<std::uint64_t>(from.sin_addr.s_addr) << 16 | from.sin_port,
                    hash};
  auto [it, fresh] = copies_.emplace(key, 1);
  if (!fresh) {
    ++it->second;
    return true;
  }
  copyOrder_.push_back(key);
  // Every copy of one datagram is read within a few passes; far more than that stay known.
  constexpr std::size_t kRecentCopies = 16384;
  if (copyOrder_.size() > kRecentCopies) retireCopies(kRecentCopies / 2);
  return false;
}

// Forgets all but the `keep` newest broadcast datagrams, counting the copies that members
// dropped of those forgotten.
void BatchReceiver::retireCopies(std::size_t keep) {
  std::uint64_t missing = 0;
  while (copyOrder_.size() > keep) {
    auto it = copies_.find(copyOrder_.front());
    if (it != copies_.end()) {
      const int delivered = std::min<int>(it->second, static_cast<int>(fds_.size()));
      missing += fds_.size() - static_cast<std::size_t>(delivered);
      copies_.erase(it);
    }
    copyOrder_.pop_front();
  }
  std::lock_guard<std::mutex> hold(mutex_);
  copiesMissing_ += missing;
}

void BatchReceiver::noteKernelDrops(std::size_t member, std::uint32_t counter) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (member < memberDrops_.size()) memberDrops_[member] = std::max(memberDrops_[member], counter);
}

void BatchReceiver::run() {
  std::vector<pollfd> waits(fds_.size() + 1);
  for (;;) {
    if (!readBurst()) {
      failure_ = lastReadError_ ? lastReadError_ : EIO;
      return;
    }
    for (std::size_t m = 0; m < fds_.size(); ++m) waits[m] = {failed_[m] ? -1 : fds_[m], POLLIN, 0};
    waits.back() = {stop_, POLLIN, 0};
    // Datagrams held back for an older one still on its way are queued once they settled.
    const int timeoutMs = pass_.empty() ? -1 : static_cast<int>(kSettleNs / 1000000);
    int n = ::poll(waits.data(), waits.size(), timeoutMs);
    if (n < 0 && errno != EINTR) {
      failure_ = errno;
      return;
    }
    if (waits.back().revents) {
      // What arrived up to the end is still wanted; a sender that keeps flooding gets a
      // short while, not the thread.
      readBurst(now() + kFinalReadNs);
      return;
    }
  }
}

// Passes over the members until none has more to read, queueing what each pass read. A stop
// request ends it after the pass (a flood never leaves the members empty); `until` (realtime
// ns, 0 for none) bounds the reading after a stop. False when no member can be read any more.
//
// Order across members: a pass notes the time it begins (`cut`) and reads every member up to
// a datagram that arrived after it (each member's queue is in arrival order), so everything
// that arrived before `cut` has been read when the pass ends. Only that part is queued, in
// time-stamp order; the rest waits for the next pass, where older datagrams of other members
// may still join it. A pass that met nothing newer than its start queues all it read, but for
// what arrived within the settling time before it (more than one member only); after a stop
// the last pass queues everything.
bool BatchReceiver::readBurst(std::int64_t until) {
  for (;;) {
    if (until == 0 ? stopping_.load() : now() >= until) {
      queuePass(kLast);
      return true;
    }
    const std::int64_t cut = now();
    const std::int64_t settled = fds_.size() > 1 ? cut - kSettleNs : kLast;
    bool more = false;
    bool live = false;
    for (std::size_t m = 0; m < fds_.size(); ++m) {
      for (;;) {
        if (failed_[m]) break;
        bool pastCut = false;
        int n = readMember(m, cut, pastCut);
        if (n < 0) break;
        live = true;
        // A datagram newer than the cut may have an older one behind it on a member this
        // pass read before: it waits for the next pass, which reads that member again.
        if (pastCut) {
          more = true;
          break;
        }
        if (n < kBatch) break;
      }
    }
    queuePass(more ? std::min(cut, settled) : until != 0 ? kLast : settled);
    if (!live) return false;
    if (!more) return true;
  }
}

// One batch from one member into the pass. The number of datagrams read (those left out as
// copies included), or -1 when the member failed for good.
int BatchReceiver::readMember(std::size_t member, std::int64_t cut, bool& pastCut) {
  alignas(cmsghdr) unsigned char controls[kBatch][kControlBytes];
  iovec parts[kBatch];
  mmsghdr messages[kBatch];
  sockaddr_in senders[kBatch];
  for (int i = 0; i < kBatch; ++i) {
    parts[i] = {
        buffers_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(maxDatagram_),
        static_cast<std::size_t>(maxDatagram_)};
    std::memset(&messages[i], 0, sizeof messages[i]);
    messages[i].msg_hdr.msg_iov = &parts[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_name = &senders[i];
    messages[i].msg_hdr.msg_namelen = sizeof senders[i];
    messages[i].msg_hdr.msg_control = controls[i];
    messages[i].msg_hdr.msg_controllen = kControlBytes;
  }
  int n;
  for (;;) {
    n = ::recvmmsg(fds_[member], messages, kBatch, MSG_DONTWAIT, nullptr);
    if (n >= 0) break;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    // EINTR, or an ICMP error queued on the socket: not worth a datagram, read again.
    if (errno == EINTR || errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH)
      continue;
    pass_.push_back({kLast, passBytes_.size(), 0, errno, 0});
    lastReadError_ = errno;
    failed_[member] = true;
    return -1;
  }
  std::uint32_t drops = 0;
  const std::int64_t readAt = now();
  for (int i = 0; i < n; ++i) {
    const msghdr& h = messages[i].msg_hdr;
    const in_pktinfo* info = nullptr;
    std::int64_t stamp = readAt;
    for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
        std::uint32_t counter;
        std::memcpy(&counter, CMSG_DATA(c), sizeof counter);
        drops = std::max(drops, counter);
      } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
        timespec t;
        std::memcpy(&t, CMSG_DATA(c), sizeof t);
        stamp = nanoseconds(t);
        pastCut = pastCut || stamp >= cut;
      } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        info = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c));
      }
    }
    const int length = static_cast<int>(
        std::min<unsigned>(messages[i].msg_len, static_cast<unsigned>(maxDatagram_)));
    if (fds_.size() > 1 && SocketGroup::copiedToEveryMember(info) &&
        seenCopy(stamp, senders[i], static_cast<const unsigned char*>(parts[i].iov_base), length))
      continue;
    pass_.push_back({stamp, passBytes_.size(), length, (h.msg_flags & MSG_TRUNC) ? EMSGSIZE : 0,
                     senders[i].sin_addr.s_addr});
    passBytes_.insert(passBytes_.end(), static_cast<unsigned char*>(parts[i].iov_base),
                      static_cast<unsigned char*>(parts[i].iov_base) + length);
  }
  if (drops > 0) noteKernelDrops(member, drops);
  return n;
}

// Queues the pass in arrival order and wakes the owner if nothing announced waits yet.
void BatchReceiver::queuePass(std::int64_t cut) {
  if (pass_.empty()) return;
  // What earlier passes held back is in order already: only this pass's part is sorted,
  // then merged behind it (the held ones first at equal stamps, as they were read first).
  const auto byStamp = [](const Arrival& a, const Arrival& b) { return a.stamp < b.stamp; };
  const auto fresh =
      pass_.begin() + static_cast<std::ptrdiff_t>(std::min(passSorted_, pass_.size()));
  std::stable_sort(fresh, pass_.end(), byStamp);
  std::inplace_merge(pass_.begin(), fresh, pass_.end(), byStamp);
  const auto later =
      cut == kLast ? pass_.end()
                   : std::lower_bound(pass_.begin(), pass_.end(), cut,
                                      [](const Arrival& a, std::int64_t t) { return a.stamp < t; });
  bool wake;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = pass_.begin(); it != later; ++it) {
      const Arrival& a = *it;
      // The entry itself is charged too, and a small datagram at least what handling it
      // costs the owner: empty datagrams would otherwise queue for free, and a flood of
      // tiny ones would leave the owner millions to examine.
      const std::size_t charge =
          std::max(static_cast<std::size_t>(a.length), kMinCharge) + sizeof(Batch::Entry);
      if (queuedCharge_ + charge > maxQueued_) {
        ++queueDrops_;
        continue;
      }
      queuedCharge_ += charge;
      queued_.entries_.push_back({queued_.bytes_.size(), a.length, a.error, a.from});
      queued_.bytes_.insert(
          queued_.bytes_.end(), passBytes_.begin() + static_cast<std::ptrdiff_t>(a.offset),
          passBytes_.begin() +
              static_cast<std::ptrdiff_t>(a.offset + static_cast<std::size_t>(a.length)));
    }
    wake = !announced_ && !queued_.entries_.empty();
    announced_ = announced_ || wake;
  }
  // What arrived after the cut waits for the next pass where it lies; the bytes before all
  // of it are given back once they are the larger part, so a long burst copies little.
  pass_.erase(pass_.begin(), later);
  passSorted_ = pass_.size();
  if (pass_.empty()) {
    passBytes_.clear();
  } else {
    std::size_t first = passBytes_.size();
    for (const Arrival& a : pass_) first = std::min(first, a.offset);
    if (first > passBytes_.size() / 2) {
      passBytes_.erase(passBytes_.begin(), passBytes_.begin() + static_cast<std::ptrdiff_t>(first));
      for (Arrival& a : pass_) a.offset -= first;
    }
  }
  if (wake && ready_) ready_();
}

}  // namespace platform
