#pragma once
// What a socket attached to the runtime's completion port points at: connections, the
// scanner's sockets and the ICMP receiver implement it. The worker calls `onCompletion`
// under the library lock for every completion of a known kind whose socket is still
// attached; the kind tells which operation finished. Library-internal.
#include "platform/CompletionPort.h"

namespace zebplus::detail {

class CompletionTarget {
 public:
  virtual ~CompletionTarget() = default;
  virtual void onCompletion(const platform::Completion& completion) = 0;
};

}  // namespace zebplus::detail
