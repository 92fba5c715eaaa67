#pragma once
// The hook through which ZebInputStream::wait blocks for the reply of a synchronous
// request. The packet layer knows nothing of threads or locks; the runtime implements this
// interface and installs it once at start-up.
//
// Protocol: the connection puts a stream into wait state 1 (StreamAccess::startWaiting)
// and links it into the runtime's waiting list. When the reply arrives, the worker gives
// the packet to the stream and sets state 2 (StreamAccess::deliver) under the library lock
// and wakes the waiter.
#include "protocol/packet/ZebInputStream.h"

namespace zebplus::detail {

class ResponseWait {
 public:
  virtual ~ResponseWait() = default;

  // Returns once the stream's wait state is 2. Called outside the library lock by the
  // thread that owns the stream. May throw (WouldBlock when called on the worker thread).
  virtual void block(ZebInputStream& stream) = 0;

  // The stream is destroyed (or reused) while still waiting: unlink it so that the reply
  // is dropped instead of being handed to freed memory.
  virtual void cancel(ZebInputStream& stream) noexcept = 0;

  // The installed hook, or null. Install it before the first request is sent.
  static void install(ResponseWait* hook);
  static ResponseWait* installed();
};

}  // namespace zebplus::detail
