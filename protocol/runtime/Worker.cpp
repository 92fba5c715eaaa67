// The worker thread: the completion-port wait, the tick rule and the routing of completions.
#include <cstdint>

#include "platform/Clock.h"
#include "platform/SocketError.h"
#include "platform/Thread.h"
#include "protocol/connection/Connection.h"
#include "protocol/log/Logger.h"
#include "protocol/packet/ZebPacket.h"
#include "protocol/runtime/CompletionKind.h"
#include "protocol/runtime/Runtime.h"

namespace zebplus::detail {
namespace {

constexpr int kWaitMs = 100;
constexpr int kTickMs = 500;
constexpr int kBlockedMs = 2000;
constexpr int kCompletionsPerTick = 10;

}  // namespace

void Runtime::startWorker() {
  if (workerRunning_ || terminate_) return;
  workerRunning_ = true;
  lastTick_ = platform::clock::nowMs();  // ticks count from the request, not the thread's start
  if (!platform::thread::startDetached("zeb-worker", [this] { workerMain(); }))
    workerRunning_ = false;
}

void Runtime::workerMain() {
  workerId_.store(std::this_thread::get_id(), std::memory_order_release);
  int inARow = 0;
  for (;;) {
    platform::Completion completion;
    const bool got = port_.wait(kWaitMs, completion);
    std::unique_lock guard(lock_);
    now_ = platform::clock::nowMs();
    if (terminate_) {
      workerRunning_ = false;
      workerId_.store(std::thread::id(), std::memory_order_release);
      return;
    }
    if (got) handleCompletion(completion);
    // A busy port still ticks after a run of completions.
    if (got && ++inARow <= kCompletionsPerTick) continue;
    inARow = 0;
    const std::uint64_t now = platform::clock::nowMs();
    const std::uint64_t elapsed = now - lastTick_;
    if (elapsed <= static_cast<std::uint64_t>(kTickMs)) continue;
    if (elapsed > static_cast<std::uint64_t>(kBlockedMs))
      Logger::process().linef(nullptr, "run ", "Worker thread blocked for %d Milliseconds.",
                              static_cast<int>(elapsed));
    lastTick_ = now;
    tick(static_cast<int>(elapsed));
  }
}

void Runtime::tick(int elapsed) {
  // Connections may be added while callbacks run with the lock released: walk by index.
  // No connect polling here: a non-blocking connect always completes through the port (write
  // readiness), and a connect that never completes is ended by its registration time-out.
  if (icmpOpen()) {
    for (std::size_t i = 0; i < connectionList_.size(); ++i)
      connectionList_[i]->countDownConnectDelay(elapsed);
  }
  for (std::size_t i = 0; i < connectionList_.size(); ++i) {
    Connection* c = connectionList_[i];
    c->age(elapsed);
    c->postPendingEvent();
    c->liveCheck();
  }
  timers_.beginWalk();
  while (ZebPacket* fired = timers_.nextDue(elapsed)) deliver(0, fired, nullptr);
  Logger::process().onTick();
}

void Runtime::handleCompletion(const platform::Completion& completion) {
  // The socket may have been closed after the port handed the completion out.
  if (completion.registration != 0 && !port_.isAttached(completion.registration)) return;
  auto* target = static_cast<CompletionTarget*>(completion.target);
  switch (completion.kind) {
    case kTcpReceive:
    case kTcpSendOrConnect: {
      auto* connection = dynamic_cast<Connection*>(target);
      if (!connection) return;
      const bool failed =
          completion.error != 0 || (completion.kind == kTcpReceive && completion.bytes == 0);
      if (failed) handleFailedTcp(*connection, completion);
      else connection->onCompletion(completion);
      return;
    }
    case kUdpReceive:
    case kAccept:
    case kIcmpReceive:
    case kStreaming:
      if (target) target->onCompletion(completion);
      return;
    default:
      Logger::process().linef(nullptr, "iocp", "Unexpected IOCP mode %x", completion.kind);
      return;
  }
}

void Runtime::handleFailedTcp(Connection& connection, const platform::Completion& completion) {
  Logger& log = Logger::process();
  if (completion.kind == kTcpReceive && completion.error == 0) {
    connection.close(Connection::kEventClosed, "Server disconnect");
    return;
  }
  switch (platform::classifySocketError(completion.error)) {
    case platform::SocketErrorClass::Closed:
      // A receive armed early on a socket still connecting fails harmlessly.
      if (completion.kind == kTcpReceive && connection.state() == Connection::kConnecting) return;
      connection.close(Connection::kEventClosed,
                       "Socket error " + std::to_string(completion.error));
      return;
    case platform::SocketErrorClass::Cancelled:
      log.line(&connection.log, "tx  ", "ERROR_OPERATION_ABORTED retry tbd");
      break;
    case platform::SocketErrorClass::Refused:
      connection.close(Connection::kEventConnectFailed, "Connection refused");
      return;
    case platform::SocketErrorClass::Other:
      log.linef(&connection.log, "io  ", "Unexpected error %d mode %x", completion.error,
                completion.kind);
      break;
  }
  // A failed send or connect is never retried: a connection left waiting for it would hand out
  // nothing more. It closes as for a lost link, and its requests fail with their codes.
  if (completion.kind == kTcpSendOrConnect) {
    const bool connecting = connection.state() == Connection::kConnecting;
    connection.close(connecting ? Connection::kEventConnectFailed : Connection::kEventClosed,
                     "Socket error " + std::to_string(completion.error));
  }
}

}  // namespace zebplus::detail
