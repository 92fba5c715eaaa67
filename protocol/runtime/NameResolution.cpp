// The name-resolution thread: looks up the host names of connections in state 1, outside
// the library lock, and hands each result back to its connection. It ends once terminate is
// asked for (after the lookup under way, if any), so a terminated runtime leaves no thread.
#include "platform/Resolver.h"
#include "platform/Thread.h"
#include "protocol/connection/Connection.h"
#include "protocol/runtime/Runtime.h"

namespace zebplus::detail {

void Runtime::wakeResolver() {
  if (terminate_) return;
  if (!resolverStarted_) {
    resolverStarted_ = platform::thread::startDetached("zeb-resolver", [this] { resolverMain(); });
  }
  resolverWake_.set();
}

void Runtime::resolverMain() {
  for (;;) {
    resolverWake_.wait();
    // Repeat until a pass finds nothing to do: names may be asked for while one resolves.
    bool resolvedAny = true;
    while (resolvedAny) {
      resolvedAny = false;
      std::lock_guard guard(lock_);
      if (terminate_) return;
      for (std::size_t i = 0; i < connectionList_.size() && !terminate_; ++i) {
        Connection* c = connectionList_[i];
        if (c->state() != Connection::kResolving) continue;
        const std::string host = c->hostToResolve();
        sockaddr_storage address{};
        socklen_t length = 0;
        int error;
        {
          LibraryLock::Released released(lock_);
          error = platform::resolver::resolve(host, address, length);
        }
        resolvedAny = true;
        if (c->state() == Connection::kResolving && !terminate_)
          c->resolved(error, address, length);
      }
    }
  }
}

}  // namespace zebplus::detail
