/*
 * Turns epoll readiness into finished operations kept in one queue. Arming tries the system call
 * at once; what would block stays in the socket's Record, and updateInterest enables the epoll
 * entry for it. When the queue is empty, wait sleeps in epoll_wait, retries the armed operations
 * of the sockets reported, then hands out the front completion. One mutex covers records, queue
 * and waiting_ but is released during the sleep, so other threads can arm, detach and post
 * meanwhile; writing to the eventfd ends that sleep.
 */
#include "platform/CompletionPort.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Bounds one epoll_wait call only; sockets beyond it stay ready in the kernel for the next call.
constexpr int kMaxEvents = 256;
constexpr std::uint64_t kWakeTag = 0;  // registrations start at 1

bool isStreamSocket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  // A descriptor whose type cannot be read is treated as a stream.
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return true;
  return type == SOCK_STREAM;
}

}  // namespace

CompletionPort::CompletionPort() {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_ >= 0 && wake_ >= 0) {
    epoll_event event{};
    // Without EPOLLONESHOT, unlike the sockets, so the wake entry stays enabled and never needs
    // re-arming.
    event.events = EPOLLIN;
    event.data.u64 = kWakeTag;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
  }
}

// Attached sockets are not closed here; they belong to the callers.
CompletionPort::~CompletionPort() {
  if (wake_ >= 0) close(wake_);
  if (epoll_ >= 0) close(epoll_);
}

CompletionPort::Registration CompletionPort::attach(int fd, void* target) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return 0;
  std::lock_guard lock(mutex_);
  // Numbers are not reused, so a late event of a detached socket cannot be taken for a newer one,
  // even if the kernel gives out the same fd again. 0 stays free for failure and the wake tag.
  Registration id = next_++;
  // Entries start disabled; arming enables them. One-shot entries never report a hang-up
  // of an idle socket over and over.
  epoll_event event{};
  event.events = EPOLLONESHOT;
  event.data.u64 = id;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) return 0;
  // The entry is already live in epoll, but wait needs the mutex to look up the tag, so it cannot
  // miss this record.
  Record& record = records_[id];
  record.fd = fd;
  record.target = target;
  record.stream = isStreamSocket(fd);
  return id;
}

void CompletionPort::detach(Registration registration) {
  std::lock_guard lock(mutex_);
  auto it = records_.find(registration);
  if (it == records_.end()) return;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
  records_.erase(it);
  // Completions already queued still carry the target pointer, which the caller may be about to
  // destroy. Posted ones with registration 0 survive, as 0 is never in records_.
  std::erase_if(ready_,
                [registration](const Completion& c) { return c.registration == registration; });
}

bool CompletionPort::isAttached(Registration registration) const {
  std::lock_guard lock(mutex_);
  return records_.count(registration) != 0;
}

int CompletionPort::armReceive(Registration registration, std::uint32_t kind, void* buffer,
                               int length) {
  std::lock_guard lock(mutex_);
  auto it = records_.find(registration);
  if (it == records_.end()) return EBADF;
  Record& record = it->second;
  if (record.receive.armed) return EBUSY;
  record.receive = {true, kind};
  record.receiveBuffer = buffer;
  record.receiveLength = length;
  // On false the operation stays armed and wait retries it once the socket is readable.
  if (!tryReceive(registration, record)) updateInterest(registration, record, false);
  return 0;
}

int CompletionPort::armSend(Registration registration, std::uint32_t kind, const iovec* parts,
                            int count, const sockaddr* to, socklen_t toLength) {
  std::lock_guard lock(mutex_);
  auto it = records_.find(registration);
  if (it == records_.end()) return EBADF;
  Record& record = it->second;
  if (record.send.armed) return EBUSY;
  // Copies the iovec array, not the bytes it points to: the array may go after the call, the data
  // may not. The copy is also what trySend trims as bytes leave.
  record.sendParts.assign(parts, parts + std::max(count, 0));
  std::erase_if(record.sendParts, [](const iovec& v) { return v.iov_len == 0; });
  record.sendDone = 0;
  record.sendToLength = 0;
  if (to && toLength > 0 && toLength <= sizeof record.sendTo) {
    std::memcpy(&record.sendTo, to, toLength);
    record.sendToLength = toLength;
  }
  record.send = {true, kind};
  int error = 0;
  if (trySend(registration, record, error)) return 0;
  // Three outcomes: true has queued a completion, false with an error ends the send here, false
  // without one means the socket is full and the rest waits for EPOLLOUT.
  if (error != 0) {
    record.send.armed = false;
    record.sendParts.clear();
    return error;
  }
  updateInterest(registration, record, false);
  return 0;
}

int CompletionPort::armConnect(Registration registration, std::uint32_t kind,
                               const sockaddr* address, socklen_t length) {
  std::lock_guard lock(mutex_);
  auto it = records_.find(registration);
  if (it == records_.end()) return EBADF;
  Record& record = it->second;
  if (record.connect.armed) return EBUSY;
  int rc = ::connect(record.fd, address, length);
  int error = rc == 0 ? 0 : errno;
  // The connect goes on in the background; writability signals its end and finishConnect fetches
  // the result.
  if (error == EINPROGRESS || error == EAGAIN || error == EALREADY) {
    record.connect = {true, kind};
    updateInterest(registration, record, false);
    return 0;
  }
  // Finished at once, well or badly. Both go through the queue, so the caller handles results in
  // one place.
  Completion c = makeCompletion(registration, record, kind);
  c.error = error;
  enqueue(c);
  return 0;
}

// Takes the mutex itself, so code already holding it must use enqueue instead; the mutex is not
// recursive.
void CompletionPort::post(const Completion& completion) {
  std::lock_guard lock(mutex_);
  ready_.push_back(completion);
  if (waiting_) wake();
}

// Needs no lock. The eventfd counter keeps the signal, so a wake sent before epoll_wait starts
// still ends that wait at once.
void CompletionPort::wake() {
  std::uint64_t one = 1;
  ssize_t written = write(wake_, &one, sizeof one);
  (void)written;  // a full counter already means "wake up"
}

bool CompletionPort::wait(int timeoutMs, Completion& out) {
  std::unique_lock lock(mutex_);
  if (ready_.empty()) {
    // Set before the mutex is released: a completion queued between here and epoll_wait then
    // writes to the eventfd, and the sleep ends instead of missing it.
    waiting_ = true;
    lock.unlock();
    epoll_event events[kMaxEvents];
    int n = epoll_wait(epoll_, events, kMaxEvents, timeoutMs);
    lock.lock();
    waiting_ = false;
    // On a time-out or an interrupted epoll_wait n is 0 or -1, the loop is skipped and wait may
    // return false.
    for (int i = 0; i < n; ++i) {
      std::uint64_t tag = events[i].data.u64;
      if (tag == kWakeTag) {
        std::uint64_t count = 0;
        // Reading sets the counter back to zero, so several wakes collapse into one. Left unread,
        // it would end every later epoll_wait immediately.
        ssize_t got = read(wake_, &count, sizeof count);
        (void)got;
        continue;
      }
      auto it = records_.find(tag);
      if (it == records_.end()) continue;  // detached while the event was on its way
      Record& record = it->second;
      record.interest = 0;  // one-shot: the entry is disabled until re-enabled below
      std::uint32_t e = events[i].events;
      // An error or hang-up may come without EPOLLIN or EPOLLOUT, so it lets each armed operation
      // run and collect its own result.
      bool failed = (e & (EPOLLERR | EPOLLHUP)) != 0;
      if (record.receive.armed && (failed || (e & EPOLLIN))) tryReceive(tag, record);
      if (record.connect.armed && (failed || (e & EPOLLOUT))) finishConnect(tag, record);
      if (record.send.armed && (failed || (e & EPOLLOUT))) {
        int error = 0;
        // Here armSend has long returned 0, so a failure must travel as a completion, with the
        // bytes that went before it.
        if (!trySend(tag, record, error) && error != 0) {
          Completion c = makeCompletion(tag, record, record.send.kind);
          c.bytes = record.sendDone;
          c.error = error;
          record.send.armed = false;
          record.sendParts.clear();
          enqueue(c);
        }
      }
      // Operations still armed, or armed by another thread while the event was under way, get the
      // entry enabled again.
      updateInterest(tag, record, true);
    }
  }
  if (ready_.empty()) return false;
  out = ready_.front();
  ready_.pop_front();
  return true;
}

// Returns false when nothing could be read yet, leaving the operation armed; true once a
// completion is queued, be it data, end of stream or an error.
bool CompletionPort::tryReceive(Registration id, Record& record) {
  Completion c = makeCompletion(id, record, record.receive.kind);
  c.buffer = record.receiveBuffer;
  ssize_t n;
  int flags = 0;
  if (record.stream) {
    n = recv(record.fd, record.receiveBuffer, record.receiveLength, 0);
  } else {
    iovec part{record.receiveBuffer, static_cast<size_t>(record.receiveLength)};
    msghdr message{};
    message.msg_name = &c.from;
    message.msg_namelen = sizeof c.from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // recvmsg rather than recv, for the sender's address and the truncation flag: a 1500-byte
    // datagram in a 1000-byte buffer gives bytes 1000 and EMSGSIZE.
    n = recvmsg(record.fd, &message, 0);
    c.fromLength = n >= 0 ? message.msg_namelen : 0;
    flags = message.msg_flags;
  }
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
    c.error = errno;
  } else {
    c.bytes = static_cast<int>(n);
    if (flags & MSG_TRUNC) c.error = EMSGSIZE;
  }
  record.receive.armed = false;
  record.receiveBuffer = nullptr;
  enqueue(c);
  return true;
}

bool CompletionPort::trySend(Registration id, Record& record, int& error) {
  error = 0;
  // Loops because a stream may accept only part. If every part was empty, the loop is skipped and
  // the send completes with 0 bytes.
  while (!record.sendParts.empty()) {
    msghdr message{};
    message.msg_iov = record.sendParts.data();
    message.msg_iovlen = std::min<size_t>(record.sendParts.size(), IOV_MAX);
    if (record.sendToLength > 0) {
      message.msg_name = &record.sendTo;
      message.msg_namelen = record.sendToLength;
    }
    ssize_t n = sendmsg(record.fd, &message, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
      error = errno;
      return false;
    }
    record.sendDone += static_cast<int>(n);
    if (!record.stream) {  // a datagram leaves whole or not at all
      record.sendParts.clear();
      break;
    }
    // Drops the parts that went whole and trims the one cut short. With parts of 100 and 50 bytes
    // and n = 120, the first is erased, left is 20, and the second now starts 20 bytes further
    // with 30 to go.
    size_t left = static_cast<size_t>(n);
    auto it = record.sendParts.begin();
    while (it != record.sendParts.end() && left >= it->iov_len) {
      left -= it->iov_len;
      ++it;
    }
    record.sendParts.erase(record.sendParts.begin(), it);
    if (left > 0) {
      iovec& first = record.sendParts.front();
      first.iov_base = static_cast<char*>(first.iov_base) + left;
      first.iov_len -= left;
    }
  }
  Completion c = makeCompletion(id, record, record.send.kind);
  c.bytes = record.sendDone;
  record.send.armed = false;
  enqueue(c);
  return true;
}

void CompletionPort::finishConnect(Registration id, Record& record) {
  int error = 0;
  socklen_t length = sizeof error;
  // SO_ERROR holds the outcome of a connect that ended in the background; 0 means connected.
  if (getsockopt(record.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  Completion c = makeCompletion(id, record, record.connect.kind);
  c.error = error;
  record.connect.armed = false;
  enqueue(c);
}

void CompletionPort::updateInterest(Registration id, Record& record, bool force) {
  std::uint32_t wanted = 0;
  if (record.receive.armed) wanted |= EPOLLIN;
  // Send and connect share EPOLLOUT; wait tells them apart by their armed flags.
  if (record.send.armed || record.connect.armed) wanted |= EPOLLOUT;
  if (wanted == 0) return;  // stays disabled until something is armed
  if (!force && wanted == record.interest) return;
  epoll_event event{};
  event.events = wanted | EPOLLONESHOT;
  event.data.u64 = id;
  // Recorded only on success, so interest does not claim events that the kernel never accepted.
  if (epoll_ctl(epoll_, EPOLL_CTL_MOD, record.fd, &event) == 0) record.interest = wanted;
}

void CompletionPort::enqueue(const Completion& completion) {
  ready_.push_back(completion);
  // waiting_ is false while wait itself runs the operations, so the worker does not wake itself.
  if (waiting_) wake();
}

Completion CompletionPort::makeCompletion(Registration id, const Record& record,
                                          std::uint32_t kind) const {
  Completion c;
  c.kind = kind;
  c.target = record.target;
  c.registration = id;
  c.fd = record.fd;
  return c;
}

}  // namespace platform
