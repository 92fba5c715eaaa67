#include "platform/BatchReceiver.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sock_diag.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace platform {
namespace {

// Datagrams per recvmmsg call: enough to empty a small receive buffer in a few calls.
constexpr int kBatch = 64;
constexpr std::size_t kControlBytes = CMSG_SPACE(sizeof(std::uint32_t));

}  // namespace

BatchReceiver::Datagram BatchReceiver::Batch::operator[](std::size_t i) const {
  const Entry& e = entries_[i];
  return {bytes_.data() + e.offset, e.length, e.error};
}

BatchReceiver::BatchReceiver(int maxDatagram, std::size_t maxQueuedBytes)
    : maxDatagram_(maxDatagram), maxQueued_(maxQueuedBytes) {}

BatchReceiver::~BatchReceiver() { stop(); }

bool BatchReceiver::start(int fd, std::function<void()> ready) {
  if (thread_.joinable()) return false;
  stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop_ < 0) return false;
  fd_ = fd;
  ready_ = std::move(ready);
  buffers_.resize(static_cast<std::size_t>(kBatch) * static_cast<std::size_t>(maxDatagram_));
  kernelDrops_ = 0;
  queueDrops_ = 0;
  // Each datagram then carries the socket's drop counter as it stood when it was queued.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &one, sizeof one);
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
  std::uint64_t one = 1;
  ssize_t written = ::write(stop_, &one, sizeof one);
  (void)written;
  thread_.join();
  ::close(stop_);
  stop_ = -1;
  // Drops after the last datagram read show in no datagram: ask the socket itself.
  readSocketDrops();
}

void BatchReceiver::readSocketDrops() {
  std::uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof info;
  if (fd_ >= 0 && ::getsockopt(fd_, SOL_SOCKET, SO_MEMINFO, info, &length) == 0 &&
      length > SK_MEMINFO_DROPS * sizeof(std::uint32_t))
    noteKernelDrops(info[SK_MEMINFO_DROPS]);
}


BatchReceiver::Batch BatchReceiver::take() {
  Batch out;
  std::lock_guard<std::mutex> hold(mutex_);
  std::swap(out, queued_);
  announced_ = false;
  return out;
}

std::uint64_t BatchReceiver::dropped() const { return kernelDrops_.load() + queueDrops_.load(); }

void BatchReceiver::noteKernelDrops(std::uint32_t counter) {
  std::uint32_t seen = kernelDrops_.load();
  while (counter > seen && !kernelDrops_.compare_exchange_weak(seen, counter)) {
  }
}

void BatchReceiver::run() {
  pollfd waits[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
  for (;;) {
    if (!readBurst()) return;
    waits[0].revents = waits[1].revents = 0;
    int n = ::poll(waits, 2, -1);
    if (n < 0 && errno != EINTR) return;
    if (waits[1].revents) {
      readBurst();  // what arrived up to the end is still wanted
      return;
    }
  }
}

// Reads until the socket is empty, a batch at a time, and queues what it read. False after
// a failure that reading again would only repeat.
bool BatchReceiver::readBurst() {
  std::vector<unsigned char>& buffers = buffers_;
  alignas(cmsghdr) unsigned char controls[kBatch][kControlBytes];
  iovec parts[kBatch];
  mmsghdr messages[kBatch];
  for (;;) {
    for (int i = 0; i < kBatch; ++i) {
      parts[i] = {buffers.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(maxDatagram_),
                  static_cast<std::size_t>(maxDatagram_)};
      std::memset(&messages[i], 0, sizeof messages[i]);
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
      messages[i].msg_hdr.msg_control = controls[i];
      messages[i].msg_hdr.msg_controllen = kControlBytes;
    }
    int n = ::recvmmsg(fd_, messages, kBatch, MSG_DONTWAIT, nullptr);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == EINTR) continue;
      // An ICMP error queued on the socket: not worth a datagram, try again.
      if (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH) continue;
      const int error = errno;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        queued_.entries_.push_back({queued_.bytes_.size(), 0, error});
      }
      if (ready_) ready_();
      return false;
    }
    bool wake;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      wake = !announced_;
      for (int i = 0; i < n; ++i) {
        const msghdr& h = messages[i].msg_hdr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c)) {
          if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
            std::uint32_t counter;
            std::memcpy(&counter, CMSG_DATA(c), sizeof counter);
            noteKernelDrops(counter);
          }
        }
        const int length = static_cast<int>(std::min<unsigned>(messages[i].msg_len, static_cast<unsigned>(maxDatagram_)));
        if (queued_.bytes_.size() + static_cast<std::size_t>(length) > maxQueued_) {
          ++queueDrops_;
          continue;
        }
        queued_.entries_.push_back({queued_.bytes_.size(), length, (h.msg_flags & MSG_TRUNC) ? EMSGSIZE : 0});
        queued_.bytes_.insert(queued_.bytes_.end(), static_cast<unsigned char*>(parts[i].iov_base),
                              static_cast<unsigned char*>(parts[i].iov_base) + length);
      }
      wake = wake && !queued_.entries_.empty();
      announced_ = announced_ || wake;
    }
    if (wake && ready_) ready_();
  }
}

}  // namespace platform
