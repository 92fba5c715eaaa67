#pragma once
// An I/O completion port over epoll: the protocol worker's only source of socket events.
//
// A socket is attached once with a target (an opaque pointer handed back with every
// completion). Its owner then "arms" operations: a receive into a buffer it keeps alive, a
// gathered send of buffers it keeps alive, a non-blocking connect. Each armed operation ends
// in exactly one completion {kind, target, bytes, error}, returned by `wait`, unless the socket
// is detached first. The kind is the caller's code (the runtime uses 0xDEAD000x) and travels
// unchanged. Operations are tried at once when armed, so a socket that already holds data
// completes without a trip through epoll: a burst of datagrams is drained by re-arming the
// receive from the completion handler, one datagram per completion.
//
// Threads: `wait` is called by one thread (the worker). Everything else may be called from
// any thread; the port has a lock of its own and never calls out while holding it.
//
// Buffers: a receive buffer and the memory behind the parts of a send must stay valid until
// the completion has been returned or the socket detached. `detach` waits for nothing: once it
// returns, the port touches neither the socket nor its buffers and drops completions of it
// that `wait` has not handed out yet.
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

struct Completion {
  std::uint32_t kind = 0;
  void* target = nullptr;
  std::uint64_t registration = 0;  // the attachment it belongs to; 0 for posted completions
  int fd = -1;
  int bytes = 0;  // bytes received or sent; 0 for a connect, and for a stream receive at EOF
  int error = 0;  // errno of the failed operation, 0 on success
  void* buffer = nullptr;  // the armed receive buffer
  // Sender of a datagram (receives on datagram and raw sockets only).
  sockaddr_storage from{};
  socklen_t fromLength = 0;
};

class CompletionPort {
 public:
  using Registration = std::uint64_t;

  CompletionPort();
  ~CompletionPort();
  CompletionPort(const CompletionPort&) = delete;
  CompletionPort& operator=(const CompletionPort&) = delete;

  // False when the kernel refused the epoll or eventfd descriptor.
  bool valid() const { return epoll_ >= 0 && wake_ >= 0; }

  // Attaches `fd` (made non-blocking here). Returns its registration, or 0 with errno set.
  // Stream sockets receive as `recv`, datagram and raw sockets as `recvfrom`.
  Registration attach(int fd, void* target);
  // Forgets the socket and everything armed on it; the caller closes the descriptor after.
  void detach(Registration registration);
  bool isAttached(Registration registration) const;

  // Arms one receive of up to `length` bytes. Returns 0, EBUSY when a receive is armed
  // already, or EBADF for an unknown registration. Failures of the receive itself arrive as
  // completions. A datagram longer than `length` completes with `length` bytes and EMSGSIZE.
  int armReceive(Registration registration, std::uint32_t kind, void* buffer, int length);

  // Arms one send of the concatenated parts (to `to` for an unconnected datagram socket).
  // A stream send completes once every byte has gone. Returns 0 when the send is under way
  // or done (a completion follows), EBUSY when a send is armed already, EBADF for an unknown
  // registration, or the errno of a send that failed at once (no completion follows).
  int armSend(Registration registration, std::uint32_t kind, const iovec* parts, int count,
              const sockaddr* to = nullptr, socklen_t toLength = 0);

  // Arms a non-blocking connect; its result (0 or the errno, refusals included) arrives as
  // one completion. Returns 0, or EBUSY / EBADF as above.
  int armConnect(Registration registration, std::uint32_t kind, const sockaddr* address,
                 socklen_t length);

  // Queues a completion of the caller's making and wakes the waiter.
  void post(const Completion& completion);

  // Returns the next completion, waiting up to `timeoutMs` for one. False when none came
  // (time-out, or a wake-up without completion).
  bool wait(int timeoutMs, Completion& out);

  // Makes a waiting `wait` return now.
  void wake();

 private:
  struct Operation {
    bool armed = false;
    std::uint32_t kind = 0;
  };
  struct Record {
    int fd = -1;
    void* target = nullptr;
    bool stream = true;
    Operation receive;
    void* receiveBuffer = nullptr;
    int receiveLength = 0;
    Operation send;
    std::vector<iovec> sendParts;  // what is still to go
    int sendDone = 0;
    sockaddr_storage sendTo{};
    socklen_t sendToLength = 0;
    Operation connect;
    std::uint32_t interest = 0;  // events the epoll entry is enabled for (0: disabled)
  };

  // All private helpers run with mutex_ held.
  bool tryReceive(Registration id, Record& record);
  bool trySend(Registration id, Record& record, int& error);
  void finishConnect(Registration id, Record& record);
  void updateInterest(Registration id, Record& record, bool force);
  void enqueue(const Completion& completion);
  Completion makeCompletion(Registration id, const Record& record, std::uint32_t kind) const;

  int epoll_ = -1;
  int wake_ = -1;
  mutable std::mutex mutex_;
  Registration next_ = 1;
  std::unordered_map<Registration, Record> records_;
  std::deque<Completion> ready_;
  bool waiting_ = false;  // a thread sits in epoll_wait; new completions must wake it
};

}  // namespace platform
