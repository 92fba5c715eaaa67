#pragma once
// What a socket attached to the runtime's completion port points at: connections, the
// scanner's sockets and the ICMP receiver implement it. The worker calls `onCompletion`
// under the library lock for every completion of a known kind whose socket is still
// attached; the kind tells which operation finished. Library-internal.
#include <functional>

#include "platform/CompletionPort.h"

namespace zebplus::detail {

class CompletionTarget {
 public:
  virtual ~CompletionTarget() = default;
  virtual void onCompletion(const platform::Completion& completion) = 0;
};

// A target that forwards to a function, for owners that are not targets themselves.
class FunctionTarget final : public CompletionTarget {
 public:
  explicit FunctionTarget(std::function<void(const platform::Completion&)> handler)
      : handler_(std::move(handler)) {}
  void onCompletion(const platform::Completion& completion) override { handler_(completion); }

 private:
  std::function<void(const platform::Completion&)> handler_;
};

}  // namespace zebplus::detail
